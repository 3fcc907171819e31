// The desktop's volume mixer, which the main window's mixer button starts so
// that the user can set the system's output level beside the program's own.
#pragma once

#include <QPixmap>
#include <QString>

class QAbstractButton;
class QPalette;

// The full path of the first mixer program found on PATH, or an empty text.
QString FindMixerProgram();
// A 16 x 16 glyph of the mixer's icon drawn over the palette's button face,
// whose pixels of that colour are transparent, so the button's own shows.
QPixmap MixerGlyph(const QString& program, const QPalette& palette);
// Gives the button the mixer's glyph and shows it, when a mixer is found;
// otherwise leaves it hidden.
void ShowMixerButton(QAbstractButton& button);
// Starts the mixer anew on every call; a failed start goes unnoticed.
void StartMixer();
