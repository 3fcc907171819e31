// A grid of text cells addressed as (column, row), whose first row and first
// column are fixed headings; the user can select cells but not edit them.
// Row and column counts are the grid's, headings included: the table keeps
// its row 0 and column 0 hidden and shows them as its headers instead, with
// (0, 0) as the corner.
#pragma once

#include <QTableWidget>

class QLabel;

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

protected:
    void updateGeometries() override;

private:
    QTableWidgetItem* cellItem(int column, int row) const;
    void prepareNewSections(Qt::Orientation orientation, int first, int last);

    QLabel* corner_;
};
