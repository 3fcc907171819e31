// A vertical pair of arrow buttons with a position of its own, attached to no
// edit. A user's click emits clicked() only when it moves the position; a
// click at the end of the range, or a position set by the program, emits nothing.
#pragma once

#include <QWidget>

class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    void setRange(int minimum, int maximum);
    int position() const { return position_; }
    // Clamps to the range; emits nothing.
    void setPosition(int position);

signals:
    void clicked();

private:
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};
