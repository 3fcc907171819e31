// A single-line edit whose key-press handler sees every character the keyboard
// delivers before the edit inserts it, and can refuse it by setting it to 0.
// Keys that deliver no character (Delete, arrows) and the context menu are
// left to the edit itself.
#pragma once

#include <QLineEdit>
#include <functional>

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    using KeyPressHandler = std::function<void(char16_t& key)>;
    void setKeyPressHandler(KeyPressHandler handler);

    // The character a key press delivers: its text, or for Ctrl+letter the
    // control character (Ctrl+C is 3), a line feed (10) for Ctrl+Enter and
    // the delete character (127) for Ctrl+Backspace; 0 for keys that deliver none.
    static char16_t DeliveredCharacter(const QKeyEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void typeEach(const QString& text);

    KeyPressHandler keyPress_;
};

// Has a screen reader read the edit's text once after Enter applied the value
// typed in it, whether the text stayed as it was `before` Enter or the
// program rewrote it.
void AnnounceAppliedText(QLineEdit& edit, const QString& before);
