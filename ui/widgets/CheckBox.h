// A check box that a click anywhere in its bounds toggles: Qt's own takes a
// click only on its box and its text, and leaves the rest of the room the
// layout gives it dead.
#pragma once

#include <QCheckBox>

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);

protected:
    bool hitButton(const QPoint& at) const override;
};
