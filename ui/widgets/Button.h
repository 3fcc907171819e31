// A push button that Enter (Return or the keypad's Enter) presses once
// Tab has reached it, as Space does: Qt's own presses on Enter only in a
// dialog, and only where the button is a default one.
#pragma once

#include <QPushButton>

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
