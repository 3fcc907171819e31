#include "ui/widgets/Button.h"

#include <QKeyEvent>

namespace {

bool isEnter(const QKeyEvent& event) {
    const Qt::KeyboardModifiers others = event.modifiers() & ~Qt::KeypadModifier;
    return others == Qt::NoModifier &&
           (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

}  // namespace

TButton::TButton(QWidget* parent) : QPushButton(parent) {}

// A held Enter presses once, as a held Space does.
void TButton::keyPressEvent(QKeyEvent* event) {
    if (!isEnter(*event)) return QPushButton::keyPressEvent(event);
    if (!event->isAutoRepeat()) click();
    event->accept();
}
