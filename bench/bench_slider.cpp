// How long one slider change takes with both locks on: the two fills, the
// readouts, the spin buttons and the redrawn waveform view, up to the end of
// the view's paint. A silent device stands in for the sound server, since a
// fill costs the same either way.
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/support/SilentWaveOut.h"
#include "ui/Main.h"
#include "ui/widgets/TrackBar.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int changes = 1000;

// Counts the paints of the widget it watches, so that a change is timed up to
// its own repaint and not only to the request for one.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

double percentile(const std::vector<double>& sorted, double fraction) {
    return sorted[static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

double millisecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

void printTimes(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("  %-28s median %6.3f ms  90%% %6.3f ms  99%% %6.3f ms  worst %6.3f ms\n", what,
                percentile(times, 0.5), percentile(times, 0.9), percentile(times, 0.99),
                times.back());
}

// Each change alternates between two positions, the first away from where the
// slider stands, so that every one is a real move that runs the handlers of
// both channels. The handlers' share is shown apart from the repaint's.
void measure(const char* what, TTrackBar& slider, int first, int second,
             const PaintCounter& counter) {
    std::vector<double> wholeTimes;
    std::vector<double> handlerTimes;
    int unpainted = 0;
    for (int i = 0; i < changes; ++i) {
        const int paintsBefore = counter.paints;
        const auto start = Clock::now();
        slider.setPosition(i % 2 == 0 ? first : second);
        const auto handled = Clock::now();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const auto painted = Clock::now();
        wholeTimes.push_back(millisecondsBetween(start, painted));
        handlerTimes.push_back(millisecondsBetween(start, handled));
        if (counter.paints == paintsBefore) ++unpainted;
    }
    std::printf("%s (%d changes, %d without a paint):\n", what, changes, unpainted);
    printTimes("change up to the repaint", wholeTimes);
    printTimes("of it the handlers", handlerTimes);
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    SilentWaveOut device;
    TMForm form;
    form.show();
    form.ui.FrequencyCheckBox->setChecked(true);
    form.ui.VolumeCheckBox->setChecked(true);
    PaintCounter counter;
    form.ui.FImage->installEventFilter(&counter);
    QCoreApplication::processEvents();

    std::printf("one slider change with both locks on, up to the view's repaint:\n");
    measure("frequency slider", *form.ui.RFreqTrackBar, 440, 1000, counter);
    measure("volume slider", *form.ui.LAmplitudeTrackBar, 126, 63, counter);
    return 0;
}
