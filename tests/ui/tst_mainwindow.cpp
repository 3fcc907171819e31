#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/ToneBuffer.h"
#include "support/ChannelControls.h"
#include "support/ChannelTone.h"
#include "support/DecimalSeparator.h"
#include "support/PulseServers.h"
#include "support/ScopedEnvironment.h"
#include "support/SilentWaveOut.h"
#include "support/UserClicks.h"
#include "support/WindowDriver.h"
#include "ui/About.h"
#include "ui/Main.h"
#include "ui/desktop/ReadableColours.h"
#include "ui/widgets/StringGrid.h"
#include "ui/widgets/TrackBar.h"
#include "ui/widgets/UpDown.h"

namespace {

// One full turn of 2π radians over the phase slider's 1000 steps, to nine decimals. Position 250
// gives 1.57079625, a quarter turn.
constexpr double RadiansPerPhaseStep = 0.006283185;

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init and cleanup around each
// test and each of its data rows, so no test may count on a window left by the one before.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // A slot whose name ends in _data is not a test of its own: it fills the table of rows for the
    // test of the same name, which then runs once per row.
    void fillsEveryReadoutAtCreation_data();
    void fillsEveryReadoutAtCreation();
    void opensAndWorksWithoutSoundServer();
    void runsUntilTheWindowClosesWithoutSoundServer();
    void showsAnExceptionDuringCreationAndSkipsTheRest();
    void placesEveryControlAsTheLayoutSays_data();
    void placesEveryControlAsTheLayoutSays();
    void slidersAndSpinsHaveTheirRanges_data();
    void slidersAndSpinsHaveTheirRanges();
    void tabVisitsEveryControlInTheLayoutsOrder();
    void arrowKeysMoveBetweenTheTablesCells();
    void aboutButtonBringsUpTheAboutWindow();
    void mixerButtonStartsTheDesktopsMixer();
    void opensCentredFixedWithStartFocused();
    void startButtonTogglesItsCaption();
    void keysPressTheFocusedButton_data();
    void keysPressTheFocusedButton();
    void heldEnterPressesOnce();
    void closingWhilePlayingStopsWithoutMessage();
    void writesThePhaseInDegrees_data();
    void writesThePhaseInDegrees();
    void locksMoveTheOtherChannel_data();
    void locksMoveTheOtherChannel();
    void checkingALockAlignsNothing();
    void sliderSetToItsOwnPositionRunsNoHandler();
    void thumbClickRefillsFromTheSliders();
    void frequencySpinMovesItsSlider();
    void volumeSpinKeepsItsOwnRange_data();
    void volumeSpinKeepsItsOwnRange();
    void slidersGiveScreenReadersTheirUnits_data();
    void slidersGiveScreenReadersTheirUnits();
    void screenReaderSetsTheNearestPosition_data();
    void screenReaderSetsTheNearestPosition();

private:
    // A window on the silent device, as the user finds it after start.
    TMForm& createWindow() { return driver_->openWindow(); }

    // Empty between tests. Emplacing it in init gives each test a new driver, and with it fresh
    // message and device records.
    std::optional<WindowDriver<SilentWaveOut>> driver_;
};

// Does not open the window: tests set the separator, the backend or the buffer allocation first
// and then call createWindow, because the readouts and the device calls under test happen during
// creation.
void TestMainWindow::init() {
    UseDecimalSeparator(".");
    driver_.emplace();
}

// Runs after a failed test too. The driver goes first, while the test's locale is still in place,
// and then the default locale returns to C so that a comma or Arabic separator does not reach the
// next test.
void TestMainWindow::cleanup() {
    driver_.reset();
    QLocale::setDefault(QLocale::c());
}

// The volume readout is 20 * log10(position). The start position 63 gives 35.9868109890716, and
// the rows differ in the separator alone, not in the digits.
void TestMainWindow::fillsEveryReadoutAtCreation_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("volumeText");
    QTest::newRow("point") << "."
                           << "35.9868109890716";
    QTest::newRow("comma") << ","
                           << "35,9868109890716";
    QTest::newRow("Arabic separator") << "٫"
                                      << "35٫9868109890716";
}

void TestMainWindow::fillsEveryReadoutAtCreation() {
    QFETCH(QString, separator);
    QFETCH(QString, volumeText);
    // Replaces the point that init set, and must come before createWindow because the texts are
    // written while the window is created.
    UseDecimalSeparator(separator);
    TMForm& form = createWindow();

    QVERIFY(driver_->messages().empty());
    for (QLineEdit* edit : {form.ui.LFreqEdit, form.ui.RFreqEdit}) QCOMPARE(edit->text(), "1000");
    for (QLineEdit* edit : {form.ui.LPhaseEdit, form.ui.RPhaseEdit}) QCOMPARE(edit->text(), "0");
    for (QLineEdit* edit : {form.ui.Edit1, form.ui.Edit2}) QCOMPARE(edit->text(), volumeText);
    // The frequency spin buttons start at their sliders' 1000 and the volume ones at 63, so the
    // first click on an arrow steps from the value shown.
    for (TUpDown* spin : {form.ui.LFEUpDown, form.ui.RFEUpDown}) QCOMPARE(spin->position(), 1000);
    for (TUpDown* spin : {form.ui.UpDown1, form.ui.UpDown2}) QCOMPARE(spin->position(), 63);
    QCOMPARE(form.CaptureRow, 1);
    QCOMPARE(form.ui.StartButton->text(), "Start");
    // The buffer must agree with the readouts before the user touches anything: both channels hold
    // 1000 Hz at volume position 63 with no phase shift.
    QVERIFY(ChannelHolds(1000, 63, 0, 0));
    QVERIFY(ChannelHolds(1000, 63, 0, 1));
}

// Without any sound server the user is told so twice, then gets a window
// that works silently, and is told once more when closing it.
void TestMainWindow::opensAndWorksWithoutSoundServer() {
    // The real backend has to be chosen before the window is created, since creation makes the
    // first device calls. The noServer object stays in scope to the end of the test, so the
    // closing calls meet the same missing server.
    driver_->useRealBackend();
    const NoSoundServer noServer;
    // Set up before the window exists, so that a signal sent while creation fails is counted too.
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);

    TMForm& form = createWindow();
    const std::vector<Message> atStart{{MessageKind::Message, "Can't open device."},
                                       {MessageKind::Message, "Can't close device."}};
    QCOMPARE(driver_->messages(), atStart);
    // With no device there is no tone buffer either, yet the readouts below are filled and the
    // sliders still work, so their handlers have to cope with a null buffer.
    QVERIFY(ToneBuffer == nullptr);
    QCOMPARE(form.ui.RFreqEdit->text(), "1000");
    QCOMPARE(form.ui.LPhaseEdit->text(), "0");
    QCOMPARE(form.ui.Edit1->text(), "35.9868109890716");
    QCOMPARE(form.ui.UpDown2->position(), 63);
    QCOMPARE(form.CaptureRow, 1);

    form.show();
    QVERIFY(form.isVisible());
    // The failed open makes the window ask for a close during creation. That must not count as the
    // last window closing, or the application would quit.
    QCOMPARE(lastWindowClosed.count(), 0);

    // Drops the two messages from creation, so that the list compared at the end holds just those
    // of the click and of the close.
    driver_->forgetMessages();
    form.ui.StartButton->click();
    // The failed start leaves the caption at Start. It adds the reset message, the first of the
    // two expected below; closing the window adds the second.
    QCOMPARE(form.ui.StartButton->text(), "Start");
    form.ui.RFreqTrackBar->setPosition(440);
    QCOMPARE(form.ui.RFreqEdit->text(), "440");
    driver_->closeWindow();
    const std::vector<Message> later{{MessageKind::Message, "Can't reset device."},
                                     {MessageKind::Message, "Can't close device."}};
    QCOMPARE(driver_->messages(), later);
}

// The close that the failed open requests must not end the program: the
// event loop shows the window and runs until the user closes it.
void TestMainWindow::runsUntilTheWindowClosesWithoutSoundServer() {
    driver_->useRealBackend();
    const NoSoundServer noServer;
    TMForm& form = createWindow();
    form.show();
    bool shownWhileRunning = false;
    // Runs inside the event loop started by exec below. If a quit were still pending from
    // creation, the loop would end before the 100 ms are over, the flag would stay false and the
    // test would fail. The form is the timer's context, so the callback cannot outlive it.
    QTimer::singleShot(100, &form, [&] {
        shownWhileRunning = form.isVisible();
        form.close();
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(shownWhileRunning);
    // Two messages come from creation, as in the test above, and the third from the close in the
    // timer.
    QCOMPARE(driver_->messages().size(), 3u);
    QCOMPARE(driver_->messages().back().text, "Can't close device.");
}

void TestMainWindow::showsAnExceptionDuringCreationAndSkipsTheRest() {
    // The allocation function is swapped before creation so that the exception rises in the middle
    // of it. It is put back to null straight after, ahead of the checks, because a failing check
    // returns at once and would leave the throwing function set for later tests.
    SetToneBufferAllocation([]() -> std::uint8_t* { throw std::runtime_error("out of luck"); });
    TMForm& form = createWindow();
    SetToneBufferAllocation(nullptr);

    const std::vector<Message> shown{{MessageKind::Error, "out of luck"}};
    QCOMPARE(driver_->messages(), shown);
    // The empty frequency text and the capture row still at 0, where a finished creation leaves
    // 1000 and 1, show that the steps after the exception did not run.
    QCOMPARE(form.ui.RFreqEdit->text(), "");
    QCOMPARE(form.CaptureRow, 0);
    form.show();
    QVERIFY(form.isVisible());
}

// The layout's places were made for a 13-pixel font; whatever font stands in
// for the one asked for must still show every caption whole.
// Bounds are left, top, width, height in the parent; a label gives only its
// left and top, since it sizes itself. A colour is that of a channel's caption.
void TestMainWindow::placesEveryControlAsTheLayoutSays_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour");
    // A row is named after the control's object name, by which the test finds it, so renaming a
    // control in the layout means renaming its row here. A default QColor is invalid and stands
    // for the window's ordinary text colour.
    QTest::newRow("Panel1") << "TMForm" << QRect(8, 3, 425, 150) << "" << QColor();
    // Places count from the direct parent, not from the window: Panel2 at (6, 8) in Panel1, itself
    // at (8, 3), stands at (14, 11) in the window.
    QTest::newRow("Panel2") << "Panel1" << QRect(6, 8, 410, 137) << "" << QColor();
    QTest::newRow("AudiogramGrid") << "TMForm" << QRect(440, 8, 345, 137) << "" << QColor();
    QTest::newRow("Panel5") << "TMForm" << QRect(8, 153, 778, 56) << "" << QColor();
    QTest::newRow("Label1") << "Panel5" << QRect(6, 4, -1, -1) << "Phase Left" << QColor(Qt::red);
    // The slider named with R sits in the panel captioned Phase Left, and the other panels cross
    // the names the same way. Captions, not object names, tell which channel the user is moving.
    QTest::newRow("RPhaseTrackBar") << "Panel5" << QRect(8, 19, 681, 30) << "" << QColor();
    QTest::newRow("RPhaseEdit") << "Panel5" << QRect(688, 21, 79, 21) << "" << QColor();
    QTest::newRow("Label8") << "Panel5" << QRect(688, 8, -1, -1) << "Degrees" << QColor();
    QTest::newRow("Panel3") << "TMForm" << QRect(8, 209, 778, 56) << "" << QColor();
    QTest::newRow("Label3") << "Panel3" << QRect(6, 4, -1, -1) << "Phase Right" << QColor(Qt::blue);
    QTest::newRow("LPhaseTrackBar") << "Panel3" << QRect(4, 19, 685, 30) << "" << QColor();
    QTest::newRow("LPhaseEdit") << "Panel3" << QRect(688, 21, 79, 21) << "" << QColor();
    QTest::newRow("Label7") << "Panel3" << QRect(688, 8, -1, -1) << "Degrees" << QColor();
    QTest::newRow("Panel6") << "TMForm" << QRect(3, 265, 782, 56) << "" << QColor();
    QTest::newRow("Label2") << "Panel6" << QRect(12, 4, -1, -1) << "Frequency Left"
                            << QColor(Qt::red);
    QTest::newRow("RFreqTrackBar") << "Panel6" << QRect(4, 19, 685, 30) << "" << QColor();
    QTest::newRow("RFEUpDown") << "Panel6" << QRect(761, 20, 16, 23) << "" << QColor();
    QTest::newRow("RFreqEdit") << "Panel6" << QRect(688, 21, 73, 21) << "" << QColor();
    QTest::newRow("Label10") << "Panel6" << QRect(688, 8, -1, -1) << "Hertz" << QColor();
    QTest::newRow("Panel4") << "TMForm" << QRect(4, 321, 781, 56) << "" << QColor();
    QTest::newRow("Label4") << "Panel4" << QRect(12, 4, -1, -1) << "Frequency Right"
                            << QColor(Qt::blue);
    QTest::newRow("LFreqTrackBar") << "Panel4" << QRect(4, 19, 685, 30) << "" << QColor();
    QTest::newRow("LFEUpDown") << "Panel4" << QRect(761, 20, 16, 23) << "" << QColor();
    QTest::newRow("LFreqEdit") << "Panel4" << QRect(688, 21, 73, 21) << "" << QColor();
    QTest::newRow("Label9") << "Panel4" << QRect(688, 8, -1, -1) << "Hertz" << QColor();
    QTest::newRow("Panel8") << "TMForm" << QRect(8, 376, 777, 57) << "" << QColor();
    QTest::newRow("Label5") << "Panel8" << QRect(12, 8, -1, -1) << "Volume Left" << QColor(Qt::red);
    QTest::newRow("RAmplitudeTrackBar") << "Panel8" << QRect(8, 24, 673, 25) << "" << QColor();
    QTest::newRow("UpDown2") << "Panel8" << QRect(752, 24, 16, 23) << "" << QColor();
    QTest::newRow("Edit2") << "Panel8" << QRect(688, 24, 57, 21) << "" << QColor();
    QTest::newRow("Label12") << "Panel8" << QRect(688, 8, -1, -1) << "dB" << QColor();
    QTest::newRow("Panel7") << "TMForm" << QRect(8, 432, 777, 57) << "" << QColor();
    QTest::newRow("Label6") << "Panel7" << QRect(10, 4, -1, -1) << "Volume Right"
                            << QColor(Qt::blue);
    QTest::newRow("LAmplitudeTrackBar") << "Panel7" << QRect(7, 24, 674, 25) << "" << QColor();
    QTest::newRow("UpDown1") << "Panel7" << QRect(752, 24, 16, 23) << "" << QColor();
    QTest::newRow("Edit1") << "Panel7" << QRect(688, 24, 57, 21) << "" << QColor();
    QTest::newRow("Label11") << "Panel7" << QRect(688, 8, -1, -1) << "dB" << QColor();
    QTest::newRow("GroupBox1") << "TMForm" << QRect(352, 496, 161, 65)
                               << "Lock Left and Right Channel" << QColor();
    QTest::newRow("VolumeCheckBox") << "GroupBox1" << QRect(8, 16, 89, 17) << "Volume" << QColor();
    QTest::newRow("FrequencyCheckBox")
        << "GroupBox1" << QRect(8, 40, 97, 17) << "Frequency" << QColor();
    QTest::newRow("Button3") << "TMForm" << QRect(520, 496, 153, 25) << "Copy table to clipboard"
                             << QColor();
    QTest::newRow("Button1") << "TMForm" << QRect(520, 528, 153, 25)
                             << "Capture Data Point to table" << QColor();
    // This rectangle lies within that of Button3, which spans 520 to 673 across at the same top.
    // The test compares places and not visibility, so the overlap is accepted.
    QTest::newRow("Memo1") << "TMForm" << QRect(528, 496, 33, 25) << "" << QColor();
    QTest::newRow("StartButton") << "TMForm" << QRect(688, 520, 89, 33) << "Start" << QColor();
    QTest::newRow("BitBtn1") << "TMForm" << QRect(8, 528, 73, 25) << "About" << QColor();
    QTest::newRow("Button2") << "TMForm" << QRect(88, 528, 73, 25) << "Clear table" << QColor();
    QTest::newRow("SndVolButton") << "TMForm" << QRect(176, 528, 161, 26) << "Windows sound mixer"
                                  << QColor();
}

// Gives the text a control displays, whichever property its class keeps it in. QAbstractButton
// covers push buttons and check boxes alike. Other widgets, such as panels, sliders and edits,
// give an empty string, which is what their rows expect.
static QString captionOf(const QWidget& control) {
    if (const auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(&control)) return group->title();
    return {};
}

void TestMainWindow::placesEveryControlAsTheLayoutSays() {
    QFETCH(QString, parent);
    QFETCH(QRect, bounds);
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    TMForm& form = createWindow();
    const auto* control = form.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    // A width of -1 marks a label. Its size depends on the font in use, so its top left corner
    // alone is compared.
    if (bounds.width() < 0)
        QCOMPARE(control->pos(), bounds.topLeft());
    else
        QCOMPARE(control->geometry(), bounds);
    QCOMPARE(captionOf(*control), caption);
    const QColor text = control->palette().color(QPalette::WindowText);
    // Rows without a colour must share the form's own text colour, so a channel colour that
    // spreads to another control fails here.
    if (!colour.isValid()) {
        QCOMPARE(text, form.palette().color(QPalette::WindowText));
        return;
    }
    // The channel's hue, in a shade that reads well on the window's colour.
    QCOMPARE(text.hue(), colour.hue());
    QVERIFY(ContrastRatio(text, form.palette().color(QPalette::Window)) >= 4.5);
}

void TestMainWindow::slidersAndSpinsHaveTheirRanges_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("tickInterval");
    QTest::addColumn<QString>("hint");
    // The phase slider's 1000 steps make a full turn of 360 degrees, so a step is 0.36 degrees.
    QTest::newRow("RPhaseTrackBar") << 0 << 1000 << 0 << 1 << "Phase Shift";
    QTest::newRow("LPhaseTrackBar") << 0 << 1000 << 0 << 1 << "Phase Shift";
    QTest::newRow("RFreqTrackBar") << 1 << 20000 << 1000 << 10 << "Frequency Value";
    QTest::newRow("LFreqTrackBar") << 1 << 20000 << 1000 << 10 << "Frequency Value";
    // The volume slider starts at 1 and not at 0, since the readout takes its logarithm: position
    // 1 reads 0 dB and 126 about 42 dB.
    QTest::newRow("RAmplitudeTrackBar") << 1 << 126 << 63 << 1 << "Amplitude (Math)";
    QTest::newRow("LAmplitudeTrackBar") << 1 << 126 << 63 << 1 << "Amplitude (Math)";
    // A spin button has no ticks and no hint; its position follows its slider at start.
    QTest::newRow("RFEUpDown") << 1 << 20000 << 1000 << 0 << "";
    QTest::newRow("LFEUpDown") << 1 << 20000 << 1000 << 0 << "";
    // The volume spin buttons have a range of their own, 0 to 100, against the sliders' 1 to 126.
    // The volumeSpinKeepsItsOwnRange test shows what follows from that.
    QTest::newRow("UpDown2") << 0 << 100 << 63 << 0 << "";
    QTest::newRow("UpDown1") << 0 << 100 << 63 << 0 << "";
    // The edits' hints; the volume edits have none.
    QTest::newRow("RPhaseEdit") << 0 << 0 << 0 << 0 << "Phase Shift";
    QTest::newRow("LPhaseEdit") << 0 << 0 << 0 << 0 << "Phase Shift";
    QTest::newRow("RFreqEdit") << 0 << 0 << 0 << 0 << "Frequency Value";
    QTest::newRow("LFreqEdit") << 0 << 0 << 0 << 0 << "Frequency Value";
    QTest::newRow("Edit2") << 0 << 0 << 0 << 0 << "";
    QTest::newRow("Edit1") << 0 << 0 << 0 << 0 << "";
}

void TestMainWindow::slidersAndSpinsHaveTheirRanges() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, tickInterval);
    QFETCH(QString, hint);
    TMForm& form = createWindow();
    const auto* control = form.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control != nullptr);
    QCOMPARE(control->toolTip(), hint);
    // The row's control decides what is compared: a slider everything, a spin button its range and
    // position, and an edit nothing beyond the hint checked above. The tick column of a spin
    // button is therefore not read.
    if (const auto* slider = qobject_cast<const TTrackBar*>(control)) {
        QCOMPARE(slider->minimum(), minimum);
        QCOMPARE(slider->maximum(), maximum);
        QCOMPARE(slider->position(), position);
        QCOMPARE(slider->tickInterval(), tickInterval);
        QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
        QCOMPARE(slider->singleStep(), 1);
        QCOMPARE(slider->pageStep(), 2);
    } else if (const auto* spin = qobject_cast<const TUpDown*>(control)) {
        QCOMPARE(spin->minimum(), minimum);
        QCOMPARE(spin->maximum(), maximum);
        QCOMPARE(spin->position(), position);
    }
}

// Tab runs from the Start button through the panels, each slider before its
// edit, to the table and the buttons below, and round again; the spin buttons
// take no focus. Shift+Tab runs the same way back.
void TestMainWindow::tabVisitsEveryControlInTheLayoutsOrder() {
    // The L-named controls come before the R-named ones, so within each quantity the channel
    // captioned Right is visited first. SndVolButton is not in the list, and a stop there would
    // fail the comparison.
    const QStringList order{"StartButton",
                            "LPhaseTrackBar",
                            "LPhaseEdit",
                            "LFreqTrackBar",
                            "LFreqEdit",
                            "RPhaseTrackBar",
                            "RPhaseEdit",
                            "RFreqTrackBar",
                            "RFreqEdit",
                            "LAmplitudeTrackBar",
                            "Edit1",
                            "RAmplitudeTrackBar",
                            "Edit2",
                            "AudiogramGrid",
                            "BitBtn1",
                            "VolumeCheckBox",
                            "FrequencyCheckBox",
                            "Button1",
                            "Button2",
                            "Button3"};
    TMForm& form = createWindow();
    form.show();
    // Without an active window there is no focus widget to send the keys to, so the test waits for
    // activation first. The other keyboard tests wait for the same reason.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    // Starts with the control focused before the first key. Twenty Tabs then give 21 names, the
    // last of which must be the Start button again.
    QStringList forward{focused()};
    for (int step = 0; step < order.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << focused();
    }
    QCOMPARE(forward, order + QStringList{order.first()});

    // Written down front to back, the way back reads as the way there.
    QStringList backward{focused()};
    for (int step = 0; step < order.size(); ++step) {
        // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier, so it is sent in that
        // form and not as Key_Tab.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(focused());
    }
    QCOMPARE(backward, order + QStringList{order.first()});
}

void TestMainWindow::arrowKeysMoveBetweenTheTablesCells() {
    TMForm& form = createWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TStringGrid& grid = *form.ui.AudiogramGrid;
    grid.setFocus();
    // Starts at a cell with neighbours to the right and below, so that both moves have somewhere
    // to go.
    grid.setCurrentCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(grid.currentColumn(), 2);
    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.currentRow(), 2);
    // The arrow keys must stay with the table. A focus that moved on to a neighbouring control
    // would show here.
    QCOMPARE(QApplication::focusWidget(), &grid);
}

void TestMainWindow::aboutButtonBringsUpTheAboutWindow() {
    TMForm& form = createWindow();
    TFormAbout about;
    // The button's handler finds the About window through this global pointer, which here borrows
    // a local object. It is set back to null before the check, because a failing QVERIFY returns
    // at once and would leave it pointing at a destroyed window.
    FormAbout = &about;
    form.show();
    QTest::mouseClick(form.ui.BitBtn1, Qt::LeftButton);
    FormAbout = nullptr;
    QVERIFY(about.isVisible());
}

// A stand-in mixer on PATH writes down that it ran.
void TestMainWindow::mixerButtonStartsTheDesktopsMixer() {
    const QTemporaryDir folder;
    const QString ran = folder.filePath("ran");
    QFile mixer(folder.filePath("pavucontrol"));
    QVERIFY(mixer.open(QIODevice::WriteOnly));
    // The script creates the empty file named by ran. The colon is built into the shell and the
    // interpreter is given by its full path, so the script still works when PATH holds nothing but
    // this folder.
    mixer.write(QStringLiteral("#!/bin/sh\n: > '%1'\n").arg(ran).toUtf8());
    // Closing writes out the buffered text and releases the file. Linux refuses to run a file that
    // is still open for writing.
    mixer.close();
    QVERIFY(mixer.setPermissions(mixer.permissions() | QFileDevice::ExeOwner));
    {
        const ScopedEnvironment onlyTheMixer("PATH", folder.path().toUtf8());
        TMForm& form = createWindow();
        form.show();
        QVERIFY(form.ui.SndVolButton->isVisible());
        QTest::mouseClick(form.ui.SndVolButton, Qt::LeftButton);
    }
    // The mixer is a separate process and may not have run yet when the click returns, so the
    // check is repeated until the file appears or the time runs out.
    QTRY_VERIFY(QFile::exists(ran));
}

void TestMainWindow::opensCentredFixedWithStartFocused() {
    TMForm& form = createWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.ui.StartButton);
    QCOMPARE(form.size(), QSize(792, 566));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    // Where the window has room, its controls stand at the layout's places in it.
    QCOMPARE(form.ui.StartButton->mapTo(&form, QPoint()), QPoint(688, 520));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The frame is unknown before the first show; it may shift the window by its thickness.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // The difference between the frame's total width and the window's is the allowance: the centre
    // may be off by up to that many pixels each way. With a frame of 4 pixels on either side that
    // is 8; with no frame the centres must coincide.
    const QPoint offCentre = form.frameGeometry().center() - desktop.center();
    const int frame = form.frameGeometry().width() - form.width();
    QVERIFY(std::abs(offCentre.x()) <= frame && std::abs(offCentre.y()) <= frame);
}

void TestMainWindow::startButtonTogglesItsCaption() {
    TMForm& form = createWindow();
    // Three clicks take it through start, stop and a second start, so a stop that left the device
    // unusable would show. The window is left playing for cleanup to close.
    for (const char* caption : {"Stop", "Start", "Stop"}) {
        form.ui.StartButton->click();
        QCOMPARE(form.ui.StartButton->text(), caption);
    }
    QVERIFY(driver_->messages().empty());
}

void TestMainWindow::keysPressTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("presses");
    const Qt::KeyboardModifiers none;
    // Five buttons with three keys each give fifteen rows that must press once, and the Ctrl row
    // below adds one that must not press.
    for (const char* button : {"StartButton", "BitBtn1", "Button1", "Button2", "Button3"}) {
        QTest::addRow("%s, Return", button) << button << int(Qt::Key_Return) << none << 1;
        // The Enter key on the keypad arrives with the keypad modifier set. A button that accepted
        // Enter only without modifiers would miss it.
        QTest::addRow("%s, keypad Enter", button)
            << button << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
        QTest::addRow("%s, Space", button) << button << int(Qt::Key_Space) << none << 1;
    }
    // Enter with Ctrl or Shift means something else to the desktop, or nothing.
    QTest::newRow("Ctrl+Return") << "StartButton" << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
}

void TestMainWindow::keysPressTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, presses);
    TMForm& form = createWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* pressed = form.findChild<QPushButton*>(button);
    QVERIFY(pressed != nullptr);
    pressed->setFocus();
    const QSignalSpy clicks(pressed, &QPushButton::clicked);

    // Sends both the press and the release. The release is needed for Space, which clicks a Qt
    // button when the key comes up.
    QTest::keyClick(pressed, Qt::Key(key), modifiers);

    QCOMPARE(clicks.count(), presses);
}

// A held key repeats its press; the button is pressed once, as a held Space presses it.
void TestMainWindow::heldEnterPressesOnce() {
    TMForm& form = createWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ui.StartButton->setFocus();
    const QSignalSpy clicks(form.ui.StartButton, &QPushButton::clicked);

    // One real press and then two that are marked as auto-repeat, with no release between them, as
    // a held key delivers them.
    for (const bool repeated : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeated);
        QApplication::sendEvent(form.ui.StartButton, &press);
    }

    // The count is what proves the rule. Three presses would run through Stop, Start and Stop, and
    // the caption would read the same as after one.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(form.ui.StartButton->text(), QStringLiteral("Stop"));
}

void TestMainWindow::closingWhilePlayingStopsWithoutMessage() {
    TMForm& form = createWindow();
    form.ui.StartButton->click();
    // Taken after the start, since starting resets the device as well. The comparison below then
    // counts the closing's own reset, which must be exactly one.
    const int resetsWhilePlaying = driver_->backend().resets;
    form.close();
    QCOMPARE(driver_->backend().resets, resetsWhilePlaying + 1);
    QVERIFY(ToneBuffer == nullptr);
    QVERIFY(driver_->messages().empty());
}

void TestMainWindow::writesThePhaseInDegrees_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    // The text is the position times 0.36 degrees, without trailing zeros: 5 gives 1.8, 250 gives
    // 90 and 333 gives 119.88.
    QTest::newRow("one step") << "." << 1 << "0.36";
    QTest::newRow("five steps") << "." << 5 << "1.8";
    QTest::newRow("quarter turn") << "." << 250 << "90";
    QTest::newRow("just under a third") << "." << 333 << "119.88";
    QTest::newRow("half turn") << "." << 500 << "180";
    QTest::newRow("near the end") << "." << 997 << "358.92";
    QTest::newRow("full turn") << "." << 1000 << "360";
    QTest::newRow("comma") << "," << 333 << "119,88";
    QTest::newRow("Arabic separator") << "٫" << 333 << "119٫88";
}

void TestMainWindow::writesThePhaseInDegrees() {
    QFETCH(QString, separator);
    QFETCH(int, position);
    QFETCH(QString, text);
    UseDecimalSeparator(separator);
    TMForm& form = createWindow();

    form.ui.LPhaseTrackBar->setPosition(position);
    QCOMPARE(form.ui.LPhaseEdit->text(), text);
    // The L-named slider shifts the channel at offset 1, by 250 * 0.006283185 = 1.5708 radians at
    // a quarter turn. The channel at offset 0 must keep its unshifted tone.
    QVERIFY(ChannelHolds(1000, 63, position * RadiansPerPhaseStep, 1));
    QVERIFY(ChannelHolds(1000, 63, 0, 0));
}

void TestMainWindow::locksMoveTheOtherChannel_data() {
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<Channel>("moved");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    using enum Channel;
    QTest::newRow("frequency locked, left moved")
        << Quantity::Frequency << true << Left << 440 << "440";
    QTest::newRow("frequency locked, right moved")
        << Quantity::Frequency << true << Right << 440 << "440";
    QTest::newRow("frequency free") << Quantity::Frequency << false << Left << 440 << "440";
    // Volume texts are 20 * log10(position): 100 gives 40, 1 gives 0 and 126 gives
    // 42.0074109023513. Position 126 also lies beyond the volume spin button's maximum of 100.
    QTest::newRow("volume locked, left moved") << Quantity::Volume << true << Left << 100 << "40";
    QTest::newRow("volume locked, right moved") << Quantity::Volume << true << Right << 1 << "0";
    QTest::newRow("volume free") << Quantity::Volume << false << Right << 126 << "42.0074109023513";
}

void TestMainWindow::locksMoveTheOtherChannel() {
    QFETCH(Quantity, quantity);
    QFETCH(bool, locked);
    QFETCH(Channel, moved);
    QFETCH(int, position);
    QFETCH(QString, text);
    TMForm& form = createWindow();
    const bool frequency = quantity == Quantity::Frequency;
    (frequency ? form.ui.FrequencyCheckBox : form.ui.VolumeCheckBox)->setChecked(locked);
    // The other lock stays off and must not act.
    (frequency ? form.ui.VolumeCheckBox : form.ui.FrequencyCheckBox)->setChecked(false);

    const ChannelControls movedControls = driver_->channel(moved);
    const ChannelControls otherControls = driver_->channel(otherChannel(moved));
    const QuantityControls& movedQuantity = movedControls.of(quantity);
    const QuantityControls& otherQuantity = otherControls.of(quantity);
    // Read before the slider moves, because an unlocked channel is expected to keep exactly this
    // position and text.
    const int initial = otherQuantity.slider.position();
    const QString initialText = otherQuantity.edit.text();

    movedQuantity.slider.setPosition(position);

    const int otherPosition = locked ? position : initial;
    QCOMPARE(otherQuantity.slider.position(), otherPosition);
    QCOMPARE(movedQuantity.edit.text(), text);
    QCOMPARE(otherQuantity.edit.text(), locked ? text : initialText);
    // A spin button stops at its own maximum. Volume position 126 shows as 100, while a frequency
    // of 440 is far below 20000 and shows unchanged.
    QCOMPARE(movedQuantity.spin->position(), std::min(position, movedQuantity.spin->maximum()));
    QCOMPARE(otherQuantity.spin->position(),
             std::min(otherPosition, otherQuantity.spin->maximum()));
    // Checks the tone in a channel with the tested quantity at the given position and the other at
    // its start value, 1000 Hz or volume position 63. A lock that also moved the wrong quantity
    // would fail here.
    const auto holds = [&](const ChannelControls& channel, int at) {
        return frequency ? ChannelHolds(at, 63, 0, channel.offset)
                         : ChannelHolds(1000, at, 0, channel.offset);
    };
    QVERIFY(holds(movedControls, position));
    QVERIFY(holds(otherControls, otherPosition));
}

void TestMainWindow::checkingALockAlignsNothing() {
    TMForm& form = createWindow();
    // Sets the channels apart in both quantities while the locks are off, one on each side, so
    // that an alignment in either direction would be seen when the locks are checked.
    form.ui.RFreqTrackBar->setPosition(440);
    form.ui.LAmplitudeTrackBar->setPosition(20);
    form.ui.FrequencyCheckBox->setChecked(true);
    form.ui.VolumeCheckBox->setChecked(true);

    QCOMPARE(form.ui.LFreqTrackBar->position(), 1000);
    QCOMPARE(form.ui.RAmplitudeTrackBar->position(), 63);
    QVERIFY(ChannelHolds(1000, 20, 0, 1));
    QVERIFY(ChannelHolds(440, 63, 0, 0));

    // The next handler aligns them.
    form.ui.LFreqTrackBar->setPosition(2000);
    // The left frequency jumps from 440 to 2000: a lock copies the position of the slider that
    // moved and does not keep the difference there was.
    QCOMPARE(form.ui.RFreqTrackBar->position(), 2000);
}

// With the lock on, the other slider already stands at the position, so only
// this channel is refilled: a tone put into the other channel stays.
void TestMainWindow::sliderSetToItsOwnPositionRunsNoHandler() {
    TMForm& form = createWindow();
    form.ui.FrequencyCheckBox->setChecked(true);
    form.show();
    // Written straight into the buffer, so the sliders still stand at 1000. Any refill from a
    // slider replaces the 5000 Hz tone and so shows which handler ran.
    FillChannel(5000, 63, 0, 0);
    FillChannel(5000, 63, 0, 1);

    // The click leaves the slider at 1000 but still runs its handler, so offset 1 goes back to
    // 1000 Hz. The lock then sets the other slider to the 1000 it already has, which runs nothing,
    // and offset 0 keeps 5000 Hz.
    clickThumb(*form.ui.LFreqTrackBar);

    QCOMPARE(form.ui.RFreqTrackBar->position(), 1000);
    QVERIFY(ChannelHolds(1000, 63, 0, 1));
    QVERIFY(ChannelHolds(5000, 63, 0, 0));
}

void TestMainWindow::thumbClickRefillsFromTheSliders() {
    TMForm& form = createWindow();
    form.show();
    form.ui.RPhaseTrackBar->setPosition(250);
    // As a typed value leaves it: a tone that is no whole slider step, and its text.
    FillChannel(440.5, 63, 1.0, 0);
    form.ui.RFreqEdit->setText("440.5");

    clickThumb(*form.ui.RFreqTrackBar);

    QCOMPARE(form.ui.RFreqTrackBar->position(), 1000);
    QCOMPARE(form.ui.RFreqEdit->text(), "1000");
    // The whole tone comes from the sliders again: the frequency 1000 in place of 440.5, and the
    // phase of position 250, about 1.57 radians, in place of the 1.0 put into the buffer.
    QVERIFY(ChannelHolds(1000, 63, 250 * RadiansPerPhaseStep, 0));
}

void TestMainWindow::frequencySpinMovesItsSlider() {
    TMForm& form = createWindow();
    form.show();
    QVERIFY(clickArrow(*form.ui.RFEUpDown, Arrow::Up));
    QCOMPARE(form.ui.RFreqTrackBar->position(), 1001);
    QCOMPARE(form.ui.RFreqEdit->text(), "1001");
    QVERIFY(ChannelHolds(1001, 63, 0, 0));
    QVERIFY(clickArrow(*form.ui.LFEUpDown, Arrow::Down));
    // Down from 1000 gives 999, which also shows that the channels are independent without the
    // lock. Had this one followed the first click to 1001, it would now stand at 1000.
    QCOMPARE(form.ui.LFreqTrackBar->position(), 999);
    QVERIFY(ChannelHolds(999, 63, 0, 1));
}

// The volume spin buttons count 0..100 while the sliders reach 126: from 101
// up a spin button shows 100, and a click down from there lands on 99.
void TestMainWindow::volumeSpinKeepsItsOwnRange_data() {
    QTest::addColumn<int>("slider");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("spinShown");
    QTest::addColumn<int>("spinAfter");
    QTest::addColumn<int>("sliderAfter");
    QTest::addColumn<QString>("editAfter");
    // The spin button can go down to 0 but the slider stops at 1, so the two part here: the spin
    // button shows 0 while the slider and the tone stay at 1, which reads 0 dB.
    QTest::newRow("down at the bottom") << 1 << false << 1 << 0 << 1 << "0";
    QTest::newRow("up in the middle") << 63 << true << 63 << 64 << 64 << "36.1235994796777";
    // The slider takes the spin button's new value and not a step from its own, so one click down
    // moves it from 120 to 99.
    QTest::newRow("down above the spin's range")
        << 120 << false << 100 << 99 << 99 << "39.912703891951";
    // The spin button is already at its maximum and does not change, so the slider keeps 120 and
    // is not pulled down to 100.
    QTest::newRow("up above the spin's range")
        << 120 << true << 100 << 100 << 120 << "41.5836249209525";
}

void TestMainWindow::volumeSpinKeepsItsOwnRange() {
    QFETCH(int, slider);
    QFETCH(bool, up);
    QFETCH(int, spinShown);
    QFETCH(int, spinAfter);
    QFETCH(int, sliderAfter);
    QFETCH(QString, editAfter);
    TMForm& form = createWindow();
    form.show();
    form.ui.RAmplitudeTrackBar->setPosition(slider);
    QCOMPARE(form.ui.UpDown2->position(), spinShown);

    QVERIFY(clickArrow(*form.ui.UpDown2, up ? Arrow::Up : Arrow::Down));

    QCOMPARE(form.ui.UpDown2->position(), spinAfter);
    QCOMPARE(form.ui.RAmplitudeTrackBar->position(), sliderAfter);
    QCOMPARE(form.ui.Edit2->text(), editAfter);
    QVERIFY(ChannelHolds(1000, sliderAfter, 0, 0));
}

// What the accessibility bus hands a screen reader for a slider: its value,
// range and smallest step in the unit its readout shows, and the text spoken
// for it. The slider's own position and range stay the window's.
void TestMainWindow::slidersGiveScreenReadersTheirUnits_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("spoken");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("step");
    const double loudest = 20 * std::log10(126.0);
    // Decibel steps shrink as the position rises: from 1 to 2 is about 6.02 dB, from 125 to 126
    // about 0.07 dB. The smallest step reported for the volume is therefore the one at the loud
    // end.
    const double loudestStep = loudest - 20 * std::log10(125.0);
    QTest::newRow("phase, one step") << "RPhaseTrackBar"
                                     << "." << 1 << 0.36 << "0.36 degrees" << 0.0 << 360.0 << 0.36;
    QTest::newRow("phase, full turn")
        << "LPhaseTrackBar"
        << "." << 1000 << 360.0 << "360 degrees" << 0.0 << 360.0 << 0.36;
    QTest::newRow("phase, comma") << "LPhaseTrackBar"
                                  << "," << 333 << 119.88 << "119,88 degrees" << 0.0 << 360.0
                                  << 0.36;
    QTest::newRow("frequency") << "RFreqTrackBar"
                               << "." << 440 << 440.0 << "440 hertz" << 1.0 << 20000.0 << 1.0;
    QTest::newRow("frequency, lowest") << "LFreqTrackBar"
                                       << "." << 1 << 1.0 << "1 hertz" << 1.0 << 20000.0 << 1.0;
    // The spoken volume is rounded to two decimals, while the value handed over stays exact:
    // position 62 is about 35.8478 dB and is spoken as 35.85.
    QTest::newRow("volume, two decimals")
        << "LAmplitudeTrackBar"
        << "." << 62 << 20 * std::log10(62.0) << "35.85 decibels" << 0.0 << loudest << loudestStep;
    QTest::newRow("volume, rounded up")
        << "RAmplitudeTrackBar"
        << "." << 63 << 20 * std::log10(63.0) << "35.99 decibels" << 0.0 << loudest << loudestStep;
    QTest::newRow("volume, quietest")
        << "RAmplitudeTrackBar"
        << "." << 1 << 0.0 << "0 decibels" << 0.0 << loudest << loudestStep;
    // The separator changes the spoken text alone. The value is a number and is the same in any
    // locale.
    QTest::newRow("volume, comma")
        << "LAmplitudeTrackBar"
        << "," << 126 << loudest << "42,01 decibels" << 0.0 << loudest << loudestStep;
}

void TestMainWindow::slidersGiveScreenReadersTheirUnits() {
    QFETCH(QString, slider);
    QFETCH(QString, separator);
    QFETCH(int, position);
    QFETCH(double, value);
    QFETCH(QString, spoken);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, step);
    UseDecimalSeparator(separator);
    TMForm& form = createWindow();
    auto* bar = form.findChild<TTrackBar*>(slider);
    bar->setPosition(position);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    QCOMPARE(accessible->role(), QAccessible::Slider);
    QAccessibleValueInterface* shown = accessible->valueInterface();
    QVERIFY(shown != nullptr);
    // QCOMPARE allows doubles a small relative difference, which takes up the rounding of steps
    // such as 333 * 0.36. An expected 0 leaves no such room and has to be met exactly.
    QCOMPARE(shown->currentValue().toDouble(), value);
    QCOMPARE(accessible->text(QAccessible::Value), spoken);
    QCOMPARE(shown->minimumValue().toDouble(), minimum);
    QCOMPARE(shown->maximumValue().toDouble(), maximum);
    QCOMPARE(shown->minimumStepSize().toDouble(), step);
    // The slider itself still counts in whole steps: a phase that reads 119.88 degrees is position
    // 333.
    QCOMPARE(bar->position(), position);
}

void TestMainWindow::screenReaderSetsTheNearestPosition_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("readout");
    // 90.1 degrees are 250.28 steps, which round to 250, and the readout then shows that step's 90
    // and not the value asked for.
    QTest::newRow("phase") << "RPhaseTrackBar" << 90.1 << 250 << "RPhaseEdit"
                           << "90";
    // 400 degrees would be step 1111, so the slider stops at its maximum of 1000, a full turn.
    QTest::newRow("phase, beyond the turn") << "RPhaseTrackBar" << 400.0 << 1000 << "RPhaseEdit"
                                            << "360";
    QTest::newRow("frequency") << "LFreqTrackBar" << 440.6 << 441 << "LFreqEdit"
                               << "441";
    // Decibels are turned back into a position: 10^(36 / 20) is about 63.1, so 36 dB lands on 63,
    // which reads 35.9868109890716.
    QTest::newRow("volume") << "LAmplitudeTrackBar" << 36.0 << 63 << "Edit1"
                            << "35.9868109890716";
    // Positions begin at 1, which is 0 dB, so a negative request ends there.
    QTest::newRow("volume, below the quietest") << "RAmplitudeTrackBar" << -5.0 << 1 << "Edit2"
                                                << "0";
}

// As the user would set it, with its readout and tone following.
void TestMainWindow::screenReaderSetsTheNearestPosition() {
    QFETCH(QString, slider);
    QFETCH(double, value);
    QFETCH(int, position);
    QFETCH(QString, edit);
    QFETCH(QString, readout);
    UseDecimalSeparator(".");
    TMForm& form = createWindow();
    auto* bar = form.findChild<TTrackBar*>(slider);

    // Goes in through the accessibility interface and not through setPosition, so the conversion
    // from the spoken unit to a step is part of what is tested.
    QAccessible::queryAccessibleInterface(bar)->valueInterface()->setCurrentValue(value);

    QCOMPARE(bar->position(), position);
    QCOMPARE(form.findChild<QLineEdit*>(edit)->text(), readout);
}

// Supplies a main with a QApplication, which the widgets need. The moc file is included by hand
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
