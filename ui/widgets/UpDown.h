// A vertical pair of arrow buttons with a position of its own, attached to no
// edit. A user's click emits clicked() only when it moves the position; a
// click at the end of the range, or a position set by the program, emits nothing.
#pragma once

#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    // Also pulls the position into the new range, silently.
    void setRange(int minimum, int maximum);
    // For the layout file, which sets the range one end at a time.
    void setMinimum(int minimum) { setRange(minimum, max_); }
    void setMaximum(int maximum) { setRange(min_, maximum); }
    int position() const { return position_; }
    // Clamps to the range; emits nothing.
    void setPosition(int position);
    // Names the arrows for a screen reader: "Increase <quantity>", "Decrease <quantity>".
    void setQuantity(const QString& quantity);

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* makeArrow(Qt::ArrowType arrow, int step);
    void stepBy(int step);

    QToolButton* up_;
    QToolButton* down_;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};
