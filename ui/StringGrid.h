// A grid of text cells addressed as (column, row), whose first row and first
// column are fixed headings; the user can select cells but not edit them.
// Row 0 is the horizontal header, column 0 the vertical one and (0, 0) the
// corner, so the table underneath holds one row and one column fewer than
// the grid; use the grid's own counts, which include the headings.
#pragma once

#include <QTableWidget>

class QLabel;

class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

    // Rows and columns counted with the heading row and column.
    int gridRowCount() const { return rowCount() + 1; }
    void setGridRowCount(int rows);
    int gridColumnCount() const { return columnCount() + 1; }

protected:
    void updateGeometries() override;

private:
    QTableWidgetItem* cellItem(int column, int row) const;
    void blankNewHeadings(Qt::Orientation orientation, int first, int last);

    QLabel* corner_;
};
