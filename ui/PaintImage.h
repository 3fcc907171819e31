// A drawing surface shown over whatever lies beneath it: the pixels that have
// the colour of the surface's bottom-left pixel are transparent.
#pragma once

#include <QImage>
#include <QWidget>

class TPaintImage : public QWidget {
    Q_OBJECT
public:
    explicit TPaintImage(QWidget* parent = nullptr);

    // The surface, a 32-bit RGB image created white at the widget's size on
    // first use. Call update() after drawing into it.
    QImage& canvas();
    // The part of the surface that drawing may reach: all of it.
    QRect clipRect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage canvas_;
};
