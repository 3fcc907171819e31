#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/ToneBuffer.h"
#include "support/ChannelTone.h"
#include "support/DecimalSeparator.h"
#include "support/SilentWaveOut.h"
#include "ui/Main.h"
#include "ui/Messages.h"
#include "ui/StringGrid.h"
#include "ui/TrackBar.h"
#include "ui/UpDown.h"

namespace {

constexpr double RadiansPerPhaseStep = 0.006283185;

struct Message {
    MessageKind kind;
    QString text;
    bool operator==(const Message&) const = default;
};

void clickThumb(TTrackBar& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    const QRect thumb = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                       QStyle::SC_SliderHandle, &slider);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, thumb.center());
}

// The upper or the lower half, wherever the spin button's arrows lie within it.
void clickArrow(TUpDown& spin, bool up) {
    const QPoint point(spin.width() / 2, up ? spin.height() / 4 : spin.height() * 3 / 4);
    QWidget* arrow = spin.childAt(point);
    if (arrow == nullptr) arrow = &spin;
    QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->mapFrom(&spin, point));
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fillsEveryReadoutAtCreation_data();
    void fillsEveryReadoutAtCreation();
    void opensAndWorksWithoutSoundServer();
    void runsUntilTheWindowClosesWithoutSoundServer();
    void showsAnExceptionDuringCreationAndSkipsTheRest();
    void everyCaptionFitsItsPlace();
    void opensCentredFixedWithStartFocused();
    void startButtonTogglesItsCaption();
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

private:
    // A window on the silent device, as the user finds it after start.
    TMForm& createWindow();

    std::unique_ptr<SilentWaveOut> silent_;
    std::vector<Message> messages_;
    std::unique_ptr<TMForm> window_;
};

void TestMainWindow::init() {
    UseDecimalSeparator(".");
    messages_.clear();
    SetMessageSink([this](MessageKind kind, const QString& text) {
        messages_.push_back({kind, text});
    });
    silent_ = std::make_unique<SilentWaveOut>();
}

void TestMainWindow::cleanup() {
    if (window_) window_->close();
    window_.reset();
    silent_.reset();
    SetMessageSink({});
    QLocale::setDefault(QLocale::c());
}

TMForm& TestMainWindow::createWindow() {
    window_ = std::make_unique<TMForm>();
    return *window_;
}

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
    UseDecimalSeparator(separator);
    TMForm& form = createWindow();

    QVERIFY(messages_.empty());
    for (QLineEdit* edit : {form.ui.LFreqEdit, form.ui.RFreqEdit}) QCOMPARE(edit->text(), "1000");
    for (QLineEdit* edit : {form.ui.LPhaseEdit, form.ui.RPhaseEdit}) QCOMPARE(edit->text(), "0");
    for (QLineEdit* edit : {form.ui.Edit1, form.ui.Edit2}) QCOMPARE(edit->text(), volumeText);
    for (TUpDown* spin : {form.ui.LFEUpDown, form.ui.RFEUpDown}) QCOMPARE(spin->position(), 1000);
    for (TUpDown* spin : {form.ui.UpDown1, form.ui.UpDown2}) QCOMPARE(spin->position(), 63);
    QCOMPARE(form.CaptureRow, 1);
    QCOMPARE(form.ui.StartButton->text(), "Start");
    QVERIFY(ChannelHolds(1000, 63, 0, 0));
    QVERIFY(ChannelHolds(1000, 63, 0, 1));
}

// Without any sound server the user is told so twice, then gets a window
// that works silently, and is told once more when closing it.
void TestMainWindow::opensAndWorksWithoutSoundServer() {
    silent_.reset();
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);

    TMForm& form = createWindow();
    const std::vector<Message> atStart{{MessageKind::Message, "Can't open device."},
                                       {MessageKind::Message, "Can't close device."}};
    QCOMPARE(messages_, atStart);
    QVERIFY(ToneBuffer == nullptr);
    QCOMPARE(form.ui.RFreqEdit->text(), "1000");
    QCOMPARE(form.ui.LPhaseEdit->text(), "0");
    QCOMPARE(form.ui.Edit1->text(), "35.9868109890716");
    QCOMPARE(form.ui.UpDown2->position(), 63);
    QCOMPARE(form.CaptureRow, 1);

    form.show();
    QVERIFY(form.isVisible());
    QCOMPARE(lastWindowClosed.count(), 0);

    messages_.clear();
    form.ui.StartButton->click();
    QCOMPARE(form.ui.StartButton->text(), "Start");
    form.ui.RFreqTrackBar->setPosition(440);
    QCOMPARE(form.ui.RFreqEdit->text(), "440");
    form.close();
    window_.reset();
    const std::vector<Message> later{{MessageKind::Message, "Can't reset device."},
                                     {MessageKind::Message, "Can't close device."}};
    QCOMPARE(messages_, later);
    qunsetenv("PULSE_SERVER");
}

// The close that the failed open requests must not end the program: the
// event loop shows the window and runs until the user closes it.
void TestMainWindow::runsUntilTheWindowClosesWithoutSoundServer() {
    silent_.reset();
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    TMForm& form = createWindow();
    form.show();
    bool shownWhileRunning = false;
    QTimer::singleShot(100, &form, [&] {
        shownWhileRunning = form.isVisible();
        form.close();
    });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(shownWhileRunning);
    QCOMPARE(messages_.size(), 3u);
    QCOMPARE(messages_.back().text, "Can't close device.");
    qunsetenv("PULSE_SERVER");
}

void TestMainWindow::showsAnExceptionDuringCreationAndSkipsTheRest() {
    SetToneBufferAllocation([]() -> std::uint8_t* { throw std::runtime_error("out of luck"); });
    TMForm& form = createWindow();
    SetToneBufferAllocation(nullptr);

    const std::vector<Message> shown{{MessageKind::Error, "out of luck"}};
    QCOMPARE(messages_, shown);
    QCOMPARE(form.ui.RFreqEdit->text(), "");
    QCOMPARE(form.CaptureRow, 0);
    form.show();
    QVERIFY(form.isVisible());
}

// The layout's places were made for a 13-pixel font; whatever font stands in
// for the one asked for must still show every caption whole.
void TestMainWindow::everyCaptionFitsItsPlace() {
    TMForm& form = createWindow();
    form.show();
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        const QSize needed = label->fontMetrics().size(0, label->text());
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(label->objectName()));
    }
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room.width(),
                 qPrintable(button->objectName()));
    }
    for (QCheckBox* box : form.findChildren<QCheckBox*>()) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room.width(),
                 qPrintable(box->objectName()));
    }
    const TStringGrid& grid = *form.ui.AudiogramGrid;
    for (int column = 1; column < grid.columnCount(); ++column) {
        const QString heading = grid.cell(column, 0);
        QVERIFY2(grid.fontMetrics().horizontalAdvance(heading) < grid.columnWidth(column),
                 qPrintable(heading));
    }
    QGroupBox* group = form.ui.GroupBox1;
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, group);
    QVERIFY(group->rect().contains(title));
    QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) <= title.width());
}

void TestMainWindow::opensCentredFixedWithStartFocused() {
    TMForm& form = createWindow();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.ui.StartButton);
    QCOMPARE(form.size(), QSize(792, 566));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The frame is unknown before the first show; it may shift the window by its thickness.
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offCentre = form.frameGeometry().center() - desktop.center();
    const int frame = form.frameGeometry().width() - form.width();
    QVERIFY(std::abs(offCentre.x()) <= frame && std::abs(offCentre.y()) <= frame);
}

void TestMainWindow::startButtonTogglesItsCaption() {
    TMForm& form = createWindow();
    for (const char* caption : {"Stop", "Start", "Stop"}) {
        form.ui.StartButton->click();
        QCOMPARE(form.ui.StartButton->text(), caption);
    }
    QVERIFY(messages_.empty());
}

void TestMainWindow::closingWhilePlayingStopsWithoutMessage() {
    TMForm& form = createWindow();
    form.ui.StartButton->click();
    const int resetsWhilePlaying = silent_->resets;
    form.close();
    QCOMPARE(silent_->resets, resetsWhilePlaying + 1);
    QVERIFY(ToneBuffer == nullptr);
    QVERIFY(messages_.empty());
}

void TestMainWindow::writesThePhaseInDegrees_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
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
    QVERIFY(ChannelHolds(1000, 63, position * RadiansPerPhaseStep, 1));
    QVERIFY(ChannelHolds(1000, 63, 0, 0));
}

enum class Quantity { Frequency, Volume };
Q_DECLARE_METATYPE(Quantity)

void TestMainWindow::locksMoveTheOtherChannel_data() {
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("moveLeftChannel");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("frequency locked, left moved")
        << Quantity::Frequency << true << true << 440 << "440";
    QTest::newRow("frequency locked, right moved")
        << Quantity::Frequency << true << false << 440 << "440";
    QTest::newRow("frequency free") << Quantity::Frequency << false << true << 440 << "440";
    QTest::newRow("volume locked, left moved") << Quantity::Volume << true << true << 100 << "40";
    QTest::newRow("volume locked, right moved") << Quantity::Volume << true << false << 1 << "0";
    QTest::newRow("volume free") << Quantity::Volume << false << false << 126 << "42.0074109023513";
}

void TestMainWindow::locksMoveTheOtherChannel() {
    QFETCH(Quantity, quantity);
    QFETCH(bool, locked);
    QFETCH(bool, moveLeftChannel);
    QFETCH(int, position);
    QFETCH(QString, text);
    TMForm& form = createWindow();
    const bool frequency = quantity == Quantity::Frequency;
    (frequency ? form.ui.FrequencyCheckBox : form.ui.VolumeCheckBox)->setChecked(locked);
    // The other lock stays off and must not act.
    (frequency ? form.ui.VolumeCheckBox : form.ui.FrequencyCheckBox)->setChecked(false);

    struct Side {
        TTrackBar* slider;
        TUpDown* spin;
        QLineEdit* edit;
        std::uint8_t offset;
    };
    const Side left = frequency
                          ? Side{form.ui.RFreqTrackBar, form.ui.RFEUpDown, form.ui.RFreqEdit, 0}
                          : Side{form.ui.RAmplitudeTrackBar, form.ui.UpDown2, form.ui.Edit2, 0};
    const Side right = frequency
                           ? Side{form.ui.LFreqTrackBar, form.ui.LFEUpDown, form.ui.LFreqEdit, 1}
                           : Side{form.ui.LAmplitudeTrackBar, form.ui.UpDown1, form.ui.Edit1, 1};
    const Side& moved = moveLeftChannel ? left : right;
    const Side& other = moveLeftChannel ? right : left;
    const int initial = other.slider->position();
    const QString initialText = other.edit->text();

    moved.slider->setPosition(position);

    const int otherPosition = locked ? position : initial;
    QCOMPARE(other.slider->position(), otherPosition);
    QCOMPARE(moved.edit->text(), text);
    QCOMPARE(other.edit->text(), locked ? text : initialText);
    QCOMPARE(moved.spin->position(), std::min(position, moved.spin->maximum()));
    QCOMPARE(other.spin->position(), std::min(otherPosition, other.spin->maximum()));
    const auto holds = [&](const Side& side, int at) {
        return frequency ? ChannelHolds(at, 63, 0, side.offset)
                         : ChannelHolds(1000, at, 0, side.offset);
    };
    QVERIFY(holds(moved, position));
    QVERIFY(holds(other, otherPosition));
}

void TestMainWindow::checkingALockAlignsNothing() {
    TMForm& form = createWindow();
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
    QCOMPARE(form.ui.RFreqTrackBar->position(), 2000);
}

// With the lock on, the other slider already stands at the position, so only
// this channel is refilled: a tone put into the other channel stays.
void TestMainWindow::sliderSetToItsOwnPositionRunsNoHandler() {
    TMForm& form = createWindow();
    form.ui.FrequencyCheckBox->setChecked(true);
    form.show();
    FillChannel(5000, 63, 0, 0);
    FillChannel(5000, 63, 0, 1);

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
    QVERIFY(ChannelHolds(1000, 63, 250 * RadiansPerPhaseStep, 0));
}

void TestMainWindow::frequencySpinMovesItsSlider() {
    TMForm& form = createWindow();
    form.show();
    clickArrow(*form.ui.RFEUpDown, true);
    QCOMPARE(form.ui.RFreqTrackBar->position(), 1001);
    QCOMPARE(form.ui.RFreqEdit->text(), "1001");
    QVERIFY(ChannelHolds(1001, 63, 0, 0));
    clickArrow(*form.ui.LFEUpDown, false);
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
    QTest::newRow("down at the bottom") << 1 << false << 1 << 0 << 1 << "0";
    QTest::newRow("up in the middle") << 63 << true << 63 << 64 << 64 << "36.1235994796777";
    QTest::newRow("down above the spin's range")
        << 120 << false << 100 << 99 << 99 << "39.912703891951";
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

    clickArrow(*form.ui.UpDown2, up);

    QCOMPARE(form.ui.UpDown2->position(), spinAfter);
    QCOMPARE(form.ui.RAmplitudeTrackBar->position(), sliderAfter);
    QCOMPARE(form.ui.Edit2->text(), editAfter);
    QVERIFY(ChannelHolds(1000, sliderAfter, 0, 0));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
