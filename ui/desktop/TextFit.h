// Captions, headings, button labels and group titles shown whole whatever
// font stands in for the layout's and whatever room the style leaves them:
// a text too wide for its control is set in a narrower form of its font.
#pragma once

#include <QFont>

class QString;
class QWidget;
class TStringGrid;

// `font` itself when `text` fits `width` in it; otherwise the font narrowed
// step by step to three quarters of its width, then made smaller, down to 6
// points.
QFont FontToFit(const QFont& font, const QString& text, int width);

// Fits every text of the window's labels, buttons, check boxes and group
// boxes, and the grid's column headings, into the room the style gives it.
void FitEveryText(QWidget& window, TStringGrid& grid);
