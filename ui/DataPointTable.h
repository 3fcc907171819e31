// The data points captured into the table: the frequency and volume texts of
// both channels at the moment of capture, and the tab-separated text that
// the copy puts on the clipboard.
#pragma once

#include <QString>

class TStringGrid;

// What one capture records, as the readouts show it.
struct DataPoint {
    QString leftFrequency;
    QString leftVolume;
    QString rightFrequency;
    QString rightVolume;
};

inline constexpr int InitialGridRows = 8;

void WriteTableHeadings(TStringGrid& grid);
// Writes the point into row captureRow and returns the next capture row.
int CaptureDataPoint(TStringGrid& grid, int captureRow, const DataPoint& point);
// Empties the data cells of the first rows and returns the next capture row, 1.
int ClearDataPoints(TStringGrid& grid);
// Rows 1 .. captureRow - 1, fields separated by TAB, every row ended by a lone CR.
QString DataPointsText(const TStringGrid& grid, int captureRow);
