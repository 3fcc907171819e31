#include "ui/DataPointTable.h"

#include "ui/NumberText.h"
#include "ui/widgets/StringGrid.h"

void WriteTableHeadings(TStringGrid& grid) {
    grid.setCell(1, 0, QStringLiteral("L Frequency"));
    grid.setCell(2, 0, QStringLiteral("L Volume"));
    grid.setCell(3, 0, QStringLiteral("R Frequency"));
    grid.setCell(4, 0, QStringLiteral("R Volume"));
}

int CaptureDataPoint(TStringGrid& grid, int captureRow, const DataPoint& point) {
    // The grid keeps no cells beyond its rows, so the row is made first; it is
    // filled before the window next paints, so it never shows empty.
    const int nextRow = captureRow + 1;
    if (nextRow > InitialGridRows) grid.setRowCount(nextRow);
    grid.setCell(0, captureRow, IntToText(captureRow));
    grid.setCell(3, captureRow, point.rightFrequency);
    grid.setCell(4, captureRow, point.rightVolume);
    grid.setCell(1, captureRow, point.leftFrequency);
    grid.setCell(2, captureRow, point.leftVolume);
    return nextRow;
}

int ClearDataPoints(TStringGrid& grid) {
    // Only the rows that stay are emptied; the row numbers in column 0 remain.
    for (int row = 1; row < InitialGridRows; ++row)
        for (int column = 1; column <= 4; ++column) grid.setCell(column, row, QString());
    grid.setRowCount(InitialGridRows);
    return 1;
}

QString DataPointsText(const TStringGrid& grid, int captureRow) {
    QString text;
    for (int row = 1; row < captureRow; ++row) {
        for (int column = 0; column <= 4; ++column) {
            if (column > 0) text += QLatin1Char('\t');
            text += grid.cell(column, row);
        }
        text += QLatin1Char('\r');
    }
    return text;
}
