// A horizontal slider whose change event behaves as the program's handlers
// expect: for the user it fires on every scroll action, even one that leaves
// the position where it was, plus once more when the operation ends; for the
// program it fires only when setPosition really moves the thumb. A press
// anywhere on the control beside the thumb pages towards the press. With the
// focus it keeps every turn of the wheel, at the ends of its range too. A
// screen reader is given each position as the value it stands for, in its
// unit, when the window says what that is.
#pragma once

#include <QSlider>
#include <QString>
#include <QStyle>
#include <functional>

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    // What a position stands for: a value in the window's unit, the text a
    // listener hears for it, and the smallest change one step makes.
    struct Meaning {
        std::function<double(int position)> value;
        std::function<QString(int position)> spoken;
        double smallestStep;
    };

    explicit TTrackBar(QWidget* parent = nullptr);

    // Without one, a position means itself.
    void setMeaning(Meaning meaning);
    const Meaning& meaning() const { return meaning_; }

    int position() const { return value(); }
    // Clamps to the range; emits changed() only when the position moves.
    void setPosition(int position);

    bool event(QEvent* event) override;
    // Its cursor, for what keeps the focus in view, is the thumb.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

signals:
    void changed();

private:
    // Where the style draws that part of the slider.
    QRect partRect(QStyle::SubControl part) const;
    void reportActions();
    void noteOperationStart(const QEvent& event, int actionsBefore);
    bool endsOperation(const QEvent& event);

    Meaning meaning_;
    // Scroll actions the user triggered whose changed() is still due.
    int unreportedActions_ = 0;
    bool mouseOperation_ = false;
    bool keyOperation_ = false;
};
