// The main window's six edits fed with random keys, key texts, input method
// commits and pasted texts of any length. After every key the frequency and
// phase edits hold no filtered character that they did not hold before (a
// paste is unfiltered, as it is in the program; typing goes on after it),
// and the busy flags are clear.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/SilentWaveOut.h"
#include "ui/Main.h"
#include "ui/Messages.h"
#include "ui/widgets/Edit.h"

namespace {

// What one frequency or phase edit holds that its filter would refuse.
struct Refusable {
    qsizetype others = 0;
    qsizetype separators = 0;
};

Refusable refusableIn(const QString& text) {
    Refusable found;
    for (QChar character : text) {
        if (character == u'.' || character == u',')
            ++found.separators;
        else if (character < u'0' || character > u'9')
            ++found.others;
    }
    return found;
}

// The input, read front to back; past its end every read gives 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    char16_t nextUnit() { return char16_t(next() | next() << 8); }
    QString nextText(qsizetype length) {
        QString text;
        for (qsizetype i = 0; i < length; ++i) text += QChar(nextUnit());
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Window {
    TMForm form;
    std::array<TEdit*, 6> edits{form.ui.RFreqEdit,  form.ui.LFreqEdit, form.ui.RPhaseEdit,
                                form.ui.LPhaseEdit, form.ui.Edit2,     form.ui.Edit1};
    static constexpr std::size_t NumberEdits = 4;

    ~Window() { form.close(); }

    int busyFlags() const {
        return form.RFreqEditBusy + form.LFreqEditBusy + form.RPhaseEditBusy + form.LPhaseEditBusy;
    }
};

void sendKey(TEdit& edit, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&edit, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&edit, &release);
}

// A paste of any length: a short pattern from the input, repeated.
QString pastedText(Bytes& input) {
    const qsizetype length = input.next() | input.next() << 8;
    const QString pattern = input.nextText(1 + input.next() % 16);
    QString text;
    text.reserve(length);
    while (text.size() < length) text += pattern;
    text.truncate(length);
    return text;
}

// Applies one action to an edit; false when it was a paste, which is not typing.
bool act(Bytes& input, TEdit& edit) {
    static constexpr int Moves[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End};
    switch (input.next() % 10) {
        case 0:
            sendKey(edit, Qt::Key_unknown, {}, QString(QChar(input.nextUnit())));
            break;
        case 1:
            sendKey(edit, Qt::Key_unknown, {}, QString(QChar(input.next())));
            break;
        case 2:
            sendKey(edit, Qt::Key_unknown, {}, input.nextText(input.next() % 8));
            break;
        case 3:
            sendKey(edit, Qt::Key_Return, {}, QStringLiteral("\r"));
            break;
        case 4:
            sendKey(edit, Qt::Key_Backspace, {}, QStringLiteral("\b"));
            break;
        case 5:
            sendKey(edit, Qt::Key_Delete, {}, {});
            break;
        case 6: {
            const std::uint8_t move = input.next();
            sendKey(edit, Moves[move % 4], (move & 4) != 0 ? Qt::ShiftModifier : Qt::NoModifier,
                    {});
            break;
        }
        case 7: {
            const int letter = input.next() % 26;
            sendKey(edit, Qt::Key_A + letter, Qt::ControlModifier, QString(QChar(letter + 1)));
            break;
        }
        case 8: {
            QInputMethodEvent commit;
            commit.setCommitString(input.nextText(input.next() % 8));
            QApplication::sendEvent(&edit, &commit);
            break;
        }
        case 9:
            edit.setText(pastedText(input));
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char* what, const TEdit& edit) {
    std::fprintf(stderr, "%s in %s: '%s'\n", what, qPrintable(edit.objectName()),
                 edit.text().toUtf8().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_keyhandlers";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may be gone before it.
    [[maybe_unused]] static const QApplication* application = new QApplication(argc, argv);
    static SilentWaveOut device;
    SetMessageSink([](MessageKind, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes input(data, size);
    Window window;
    while (!input.empty()) {
        std::array<Refusable, Window::NumberEdits> before;
        for (std::size_t i = 0; i < before.size(); ++i)
            before[i] = refusableIn(window.edits[i]->text());

        const bool typed = act(input, *window.edits[input.next() % window.edits.size()]);

        if (window.busyFlags() != 0) fail("busy flag left set", *window.edits[0]);
        if (!typed) continue;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const Refusable after = refusableIn(window.edits[i]->text());
            if (after.others > before[i].others)
                fail("a filtered character typed", *window.edits[i]);
            if (after.separators > std::max<qsizetype>(before[i].separators, 1))
                fail("a second separator typed", *window.edits[i]);
        }
    }
    return 0;
}
