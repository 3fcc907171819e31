/*
 * Checks in two data-driven tests what Ctrl with Enter or Backspace does to the window's edits.
 * The first asks the static TEdit::DeliveredCharacter about bare key events and makes no use of
 * the open window. The second sends key clicks to an edit and watches both its text and the slider
 * that belongs to it. QtTest runs init() and cleanup() around each data row, so each row gets a
 * fresh window, and a message left in the driver fails it.
 */
#include <QKeyEvent>
#include <QtTest>
#include <optional>

#include "support/ChannelControls.h"
#include "support/DecimalSeparator.h"
#include "support/SilentWaveOut.h"
#include "support/WindowDriver.h"
#include "ui/widgets/Edit.h"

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
    // Optional so that init() can build a new driver for each row and cleanup() can destroy it at
    // a chosen moment.
    std::optional<WindowDriver<SilentWaveOut>> driver_;
};

void TestControlKeys::init() {
    UseDecimalSeparator(".");
    driver_.emplace();
    driver_->openWindow();
}

void TestControlKeys::cleanup() {
    // The text is read while the driver still exists, and the driver goes before the check: a
    // failing QVERIFY2 returns at once and would skip a reset placed after it.
    const QString message = driver_->firstText();
    driver_.reset();
    QVERIFY2(message.isEmpty(), qPrintable(message));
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
    // The event is built without text, so the character can come only from the key and the
    // modifiers.
    const QKeyEvent press(QEvent::KeyPress, key, control ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(int(TEdit::DeliveredCharacter(press)), character);
}

void TestControlKeys::editsNeitherApplyNorDelete_data() {
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    const struct {
        const char* name;
        Quantity quantity;
        const char* typed;
    } quantities[] = {{"frequency", Quantity::Frequency, "440"},
                      {"phase", Quantity::Phase, "90"},
                      {"volume", Quantity::Volume, "20"}};
    // Two keys, three quantities and two channels make 12 rows, such as "left frequency,
    // Ctrl+Enter".
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Backspace)}) {
        const char* keyName = key == Qt::Key_Return ? "Ctrl+Enter" : "Ctrl+Backspace";
        for (const auto& [name, quantity, typed] : quantities) {
            for (const Channel channel : {Channel::Left, Channel::Right}) {
                QTest::addRow("%s %s, %s", channel == Channel::Left ? "left" : "right", name,
                              keyName)
                    << channel << quantity << QString(typed) << key;
            }
        }
    }
}

// Enter would move the slider to the typed value, and a word deletion would
// empty the edit: neither happens.
void TestControlKeys::editsNeitherApplyNorDelete() {
    QFETCH(Channel, channel);
    QFETCH(Quantity, quantity);
    QFETCH(QString, typed);
    QFETCH(int, key);
    const QuantityControls controls = driver_->channel(channel).of(quantity);
    // Taken before typing, so the last check notices a move whatever position the slider starts
    // at.
    const int position = controls.slider.position();
    controls.edit.setText(typed);

    QTest::keyClick(&controls.edit, Qt::Key(key), Qt::ControlModifier);

    QCOMPARE(controls.edit.text(), typed);
    QCOMPARE(controls.slider.position(), position);
}

QTEST_MAIN(TestControlKeys)
#include "tst_controlkeys.moc"
