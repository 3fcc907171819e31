#include <QKeyEvent>
#include <QtTest>
#include <memory>

#include "support/DecimalSeparator.h"
#include "support/SilentWaveOut.h"
#include "ui/Edit.h"
#include "ui/Main.h"
#include "ui/Messages.h"
#include "ui/TrackBar.h"

// Ctrl with Enter or Backspace delivers a line feed (10) and the delete
// character (127) to the edits' key handlers: control characters like
// Ctrl+letters, refused as those are, not Enter and not a word deletion.
class TestControlKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keysDeliverTheirCharacters_data();
    void keysDeliverTheirCharacters();
    void editsNeitherApplyNorDelete_data();
    void editsNeitherApplyNorDelete();

private:
    std::unique_ptr<SilentWaveOut> silent_;
    std::unique_ptr<TMForm> window_;
};

void TestControlKeys::init() {
    UseDecimalSeparator(".");
    SetMessageSink([](MessageKind, const QString& text) { QFAIL(qPrintable(text)); });
    silent_ = std::make_unique<SilentWaveOut>();
    window_ = std::make_unique<TMForm>();
}

void TestControlKeys::cleanup() {
    window_.reset();
    silent_.reset();
    SetMessageSink({});
}

void TestControlKeys::keysDeliverTheirCharacters_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("character");
    QTest::newRow("Enter") << int(Qt::Key_Return) << false << 13;
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << true << 10;
    QTest::newRow("Ctrl+Enter on the keypad") << int(Qt::Key_Enter) << true << 10;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << false << 8;
    QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << true << 127;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << true << 3;
}

void TestControlKeys::keysDeliverTheirCharacters() {
    QFETCH(int, key);
    QFETCH(bool, control);
    QFETCH(int, character);
    const QKeyEvent press(QEvent::KeyPress, key, control ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(int(TEdit::DeliveredCharacter(press)), character);
}

void TestControlKeys::editsNeitherApplyNorDelete_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("slider");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Backspace)}) {
        const char* name = key == Qt::Key_Return ? "Ctrl+Enter" : "Ctrl+Backspace";
        QTest::addRow("left frequency, %s", name) << "RFreqEdit"
                                                  << "RFreqTrackBar"
                                                  << "440" << key;
        QTest::addRow("right frequency, %s", name) << "LFreqEdit"
                                                   << "LFreqTrackBar"
                                                   << "440" << key;
        QTest::addRow("left phase, %s", name) << "RPhaseEdit"
                                              << "RPhaseTrackBar"
                                              << "90" << key;
        QTest::addRow("right phase, %s", name) << "LPhaseEdit"
                                               << "LPhaseTrackBar"
                                               << "90" << key;
        QTest::addRow("left volume, %s", name) << "Edit2"
                                               << "RAmplitudeTrackBar"
                                               << "20" << key;
        QTest::addRow("right volume, %s", name) << "Edit1"
                                                << "LAmplitudeTrackBar"
                                                << "20" << key;
    }
}

// Enter would move the slider to the typed value, and a word deletion would
// empty the edit: neither happens.
void TestControlKeys::editsNeitherApplyNorDelete() {
    QFETCH(QString, edit);
    QFETCH(QString, slider);
    QFETCH(QString, typed);
    QFETCH(int, key);
    auto* entry = window_->findChild<TEdit*>(edit);
    const auto* bar = window_->findChild<TTrackBar*>(slider);
    QVERIFY(entry != nullptr);
    QVERIFY(bar != nullptr);
    const int position = bar->position();
    entry->setText(typed);

    QTest::keyClick(entry, Qt::Key(key), Qt::ControlModifier);

    QCOMPARE(entry->text(), typed);
    QCOMPARE(bar->position(), position);
}

QTEST_MAIN(TestControlKeys)
#include "tst_controlkeys.moc"
