// A grid of text cells addressed as (column, row), whose first row and first
// column are fixed headings; the user can select cells but not edit them.
#pragma once

#include <QTableWidget>

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);
};
