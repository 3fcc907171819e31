#include <QClipboard>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <optional>

#include "support/ChannelControls.h"
#include "support/SilentWaveOut.h"
#include "support/WindowDriver.h"
#include "ui/Main.h"
#include "ui/widgets/Edit.h"

// Each of the window's six edits under a long run of random keys, as a user
// hammering the keyboard would press them: the frequency and phase edits
// never take a character their filter refuses, the busy flags are clear
// after every key, and the window survives.

namespace {

constexpr int KeyPresses = 10000;
// The longest text the frequency and phase edits let be typed.
constexpr qsizetype MaxTypedLength = 62;

struct KeyPress {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

QString describe(const KeyPress& press) {
    QStringList codes;
    for (QChar character : press.text) codes << QString::number(character.unicode(), 16);
    return QStringLiteral("key %1, modifiers %2, text [%3]")
        .arg(press.key, 0, 16)
        .arg(press.modifiers.toInt(), 0, 16)
        .arg(codes.join(QLatin1Char(' ')));
}

// Letters of several alphabets, signs a number might seem to need, digits of
// other scripts and a character outside the Basic Multilingual Plane (which
// arrives as two UTF-16 units).
const QString Printable = QString::fromUtf8("aZeE+- ~#_АбжЩαΩλ中文字ضبäßé½٣５²\U0001F600");

QString randomPrintable(QRandomGenerator& random) {
    const qsizetype at = random.bounded(Printable.size());
    if (Printable[at].isSurrogate()) {
        const qsizetype high = Printable[at].isHighSurrogate() ? at : at - 1;
        return Printable.mid(high, 2);
    }
    return QString(Printable[at]);
}

KeyPress namedKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    return {key, modifiers, {}};
}

KeyPress randomKeyPress(QRandomGenerator& random) {
    static constexpr Qt::Key Moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End};
    static constexpr Qt::Key Shortcuts[] = {Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_A, Qt::Key_Z};
    const int kind = random.bounded(100);
    if (kind < 30) return {Qt::Key_unknown, {}, randomPrintable(random)};
    if (kind < 55) return {Qt::Key_unknown, {}, QString(QChar(u'0' + random.bounded(10)))};
    if (kind < 65) return {Qt::Key_unknown, {}, QString(QChar(kind % 2 == 1 ? u'.' : u','))};
    if (kind < 70) {
        const int control = random.bounded(33);
        return {Qt::Key_unknown, {}, QString(QChar(control == 32 ? 127 : control + 1))};
    }
    if (kind < 72) return namedKey(Qt::Key_Return);
    if (kind < 80) return namedKey(Qt::Key_Backspace);
    if (kind < 85) return namedKey(Qt::Key_Delete);
    if (kind < 93)
        return namedKey(Moves[random.bounded(4)],
                        random.bounded(2) == 1 ? Qt::ShiftModifier : Qt::NoModifier);
    return namedKey(Shortcuts[random.bounded(5)], Qt::ControlModifier);
}

void press(TEdit& edit, const KeyPress& key) {
    if (key.text.isEmpty())
        QTest::keyClick(&edit, key.key, key.modifiers);
    else
        QTest::sendKeyEvent(QTest::Click, &edit, key.key, key.text, key.modifiers);
}

bool isNumberCharacter(QChar character) {
    return (character >= u'0' && character <= u'9') || character == u'.' || character == u',';
}

// Why the text is not one the filter can have let through, or empty.
QString filterBreach(const QString& text) {
    if (text.size() > MaxTypedLength) return QStringLiteral("longer than the typing limit");
    if (!std::all_of(text.begin(), text.end(), isNumberCharacter))
        return QStringLiteral("a refused character");
    if (text.count(u'.') + text.count(u',') > 1) return QStringLiteral("a second separator");
    return {};
}

}  // namespace

class TestRandomKeys : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editSurvivesRandomKeys_data();
    void editSurvivesRandomKeys();

private:
    int busyFlags() const {
        const TMForm& form = driver_->window();
        return form.RFreqEditBusy + form.LFreqEditBusy + form.RPhaseEditBusy + form.LPhaseEditBusy;
    }

    std::optional<WindowDriver<SilentWaveOut>> driver_;
};

void TestRandomKeys::init() {
    driver_.emplace();
    QGuiApplication::clipboard()->setText(QStringLiteral("x1,2.3"));
    driver_->openWindow();
}

void TestRandomKeys::cleanup() { driver_.reset(); }

void TestRandomKeys::editSurvivesRandomKeys_data() {
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<quint32>("seed");
    using enum Channel;
    QTest::newRow("left frequency") << Left << Quantity::Frequency << 1u;
    QTest::newRow("right frequency") << Right << Quantity::Frequency << 2u;
    QTest::newRow("left phase") << Left << Quantity::Phase << 3u;
    QTest::newRow("right phase") << Right << Quantity::Phase << 4u;
    QTest::newRow("left volume") << Left << Quantity::Volume << 5u;
    QTest::newRow("right volume") << Right << Quantity::Volume << 6u;
}

void TestRandomKeys::editSurvivesRandomKeys() {
    QFETCH(Channel, channel);
    QFETCH(Quantity, quantity);
    QFETCH(quint32, seed);
    TEdit* target = &driver_->channel(channel).of(quantity).edit;
    // The volume edits take any character.
    const bool filtered = quantity != Quantity::Volume;
    QRandomGenerator random(seed);

    for (int step = 0; step < KeyPresses; ++step) {
        const QString before = target->text();
        const KeyPress key = randomKeyPress(random);
        press(*target, key);

        const QString where = QStringLiteral("after key %1 (%2) on '%3': '%4'")
                                  .arg(step)
                                  .arg(describe(key), before, target->text());
        if (filtered) {
            const QString breach = filterBreach(target->text());
            QVERIFY2(breach.isEmpty(), qPrintable(breach + QLatin1Char(' ') + where));
        }
        QVERIFY2(busyFlags() == 0, qPrintable(QStringLiteral("busy flag set ") + where));
    }
    // The only thing a typed value may tell the user is that another edit's text is unreadable.
    for (const QString& message : driver_->texts())
        QVERIFY2(message.endsWith(QLatin1String("is not a valid floating point value")),
                 qPrintable(message));
}

QTEST_MAIN(TestRandomKeys)
#include "tst_randomkeys.moc"
