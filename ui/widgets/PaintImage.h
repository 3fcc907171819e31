// A drawing surface shown over whatever lies beneath it: the pixels that have
// the colour of the surface's bottom-left pixel are transparent. The surface
// has the screen's pixels, so that what is drawn into it is shown unscaled.
#pragma once

#include <QImage>
#include <QWidget>

class TPaintImage : public QWidget {
    Q_OBJECT
public:
    explicit TPaintImage(QWidget* parent = nullptr);

    // The surface, a 32-bit RGB image created white at the widget's size in
    // the screen's pixels (its device pixel ratio is the screen's) on first
    // use, and anew, white, when the screen's pixel ratio changes. Call
    // update() after drawing into it.
    QImage& canvas();
    // The part of the surface that drawing may reach, all of it, in the
    // widget's own (logical) pixels.
    QRect clipRect();

signals:
    // The window went to a screen of another pixel ratio: the surface is new and blank.
    void canvasRenewed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage canvas_;
};
