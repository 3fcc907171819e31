// A horizontal slider whose change event behaves as the program's handlers
// expect: for the user it fires on every scroll action, even one that leaves
// the position where it was, plus once more when the operation ends; for the
// program it fires only when setPosition really moves the thumb. A press
// anywhere on the control beside the thumb pages towards the press.
#pragma once

#include <QSlider>

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    int position() const { return value(); }
    // Clamps to the range; emits changed() only when the position moves.
    void setPosition(int position);

    bool event(QEvent* event) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

signals:
    void changed();

private:
    void reportActions();
    void noteOperationStart(const QEvent& event, int actionsBefore);
    bool endsOperation(const QEvent& event);

    // Scroll actions the user triggered whose changed() is still due.
    int unreportedActions_ = 0;
    bool mouseOperation_ = false;
    bool keyOperation_ = false;
};
