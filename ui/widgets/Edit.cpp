#include "ui/widgets/Edit.h"

#include <QAccessible>
#include <QInputMethodEvent>
#include <QKeyEvent>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {}

void TEdit::setKeyPressHandler(KeyPressHandler handler) { keyPress_ = std::move(handler); }

namespace {

constexpr char16_t LineFeed = 10;
constexpr char16_t DeleteCharacter = 127;

char16_t controlCharacter(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return char16_t(key - Qt::Key_A + 1);
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return LineFeed;
        case Qt::Key_Backspace:
            return DeleteCharacter;
        default:
            return 0;
    }
}

}  // namespace

char16_t TEdit::DeliveredCharacter(const QKeyEvent& event) {
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        if (const char16_t control = controlCharacter(key); control != 0) return control;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Delete:
            return 0;
        default:
            break;
    }
    const QString text = event.text();
    return text.size() == 1 ? text.front().unicode() : 0;
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (!keyPress_) return QLineEdit::keyPressEvent(event);

    const QString text = event->text();
    if (text.size() > 1) {
        typeEach(text);
        event->accept();
        return;
    }

    char16_t key = DeliveredCharacter(*event);
    if (key == 0) return QLineEdit::keyPressEvent(event);
    keyPress_(key);
    // Refused, the edit never sees it. A line feed or a delete character let
    // through inserts nothing, like the other control characters the edit does
    // not act on, where the edit would take its keys as Enter and a word deletion.
    if (key == 0 || key == LineFeed || key == DeleteCharacter) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// What an input method commits is typed too, so it passes the same handler;
// a composition still in progress stays the input method's own.
void TEdit::inputMethodEvent(QInputMethodEvent* event) {
    const bool plainCommit = event->preeditString().isEmpty() && event->replacementLength() == 0;
    if (!keyPress_ || !plainCommit) return QLineEdit::inputMethodEvent(event);
    typeEach(event->commitString());
    event->accept();
}

// Several characters at once: each is offered alone and, once let through,
// does what it does typed alone: Backspace deletes, Enter and the other
// control characters insert nothing.
void TEdit::typeEach(const QString& text) {
    for (QChar character : text) {
        char16_t key = character.unicode();
        keyPress_(key);
        if (key == 0) continue;
        if (key == u'\b')
            backspace();
        else if (QChar(key).category() != QChar::Other_Control)
            insert(QString(QChar(key)));
    }
}

// Orca 43 reads a text that the program rewrites as it is written, and the
// whole text of an update that leaves it as it was. Orca 48 reads neither:
// of an update only what it changed, here nothing, and a rewrite only where
// a key of the user's typed it. Where Qt has announcements (6.8 on), the
// text is announced either way.
void AnnounceAppliedText(QLineEdit& edit, [[maybe_unused]] const QString& before) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&edit, edit.text());
#else
    if (edit.text() != before) return;
    QAccessibleTextUpdateEvent event(&edit, 0, before, before);
#endif
    QAccessible::updateAccessibility(&event);
}
