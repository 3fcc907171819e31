// Captions, headings, button labels and group titles shown whole whatever
// font stands in for the layout's and whatever room the style leaves them:
// a text too wide for its control is set in a narrower form of its font,
// narrowed step by step to three quarters of its width, then made smaller,
// down to 6 points.
#pragma once

class QWidget;

// Where a window's labels stand once their texts fit: in the place the
// layout gives them, or sized to their texts within the layout's width.
enum class LabelPlace { AsLaidOut, SizedToText };

// Fits every text of the window's labels, buttons, check boxes, group boxes
// and table column headings into the room the style gives it, now and again
// whenever the window's font or style, or the application's font, changes.
void KeepEveryTextFitted(QWidget& window, LabelPlace labels = LabelPlace::AsLaidOut);
