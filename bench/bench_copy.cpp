// How long the table takes to capture many data points and to assemble and
// copy their clipboard text, for growing numbers of rows: a copy whose time
// grows faster than the rows would show here as a rising time per row.
#include <QApplication>
#include <QClipboard>
#include <chrono>
#include <cstdio>

#include "ui/DataPointTable.h"
#include "ui/widgets/StringGrid.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void measure(int rows) {
    TStringGrid grid;
    WriteTableHeadings(grid);
    const DataPoint point{QStringLiteral("1000"), QStringLiteral("35.9868109890716"),
                          QStringLiteral("440.5"), QStringLiteral("42.0074109023513")};
    int captureRow = 1;
    const auto captureStart = Clock::now();
    for (int i = 0; i < rows; ++i) captureRow = CaptureDataPoint(grid, captureRow, point);
    const double captureMs = millisecondsSince(captureStart);

    const auto copyStart = Clock::now();
    const QString text = DataPointsText(grid, captureRow);
    QGuiApplication::clipboard()->setText(text);
    const double copyMs = millisecondsSince(copyStart);

    std::printf("%7d rows: capture %8.1f ms, copy %7.1f ms (%5.3f us per row, %lld characters)\n",
                rows, captureMs, copyMs, 1000 * copyMs / rows, static_cast<long long>(text.size()));
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (int rows : {1000, 10000, 100000}) measure(rows);
    return 0;
}
