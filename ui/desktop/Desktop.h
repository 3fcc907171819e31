// The program as the desktop knows it: the menu entry its windows belong to,
// the icon every window shows, how a screen reader meets its windows, and the
// desktop's opener for links.
#pragma once

#include <QUrl>
#include <functional>

// The menu entry's name (the Wayland app id; the X11 class is the
// application name, which the entry names as its StartupWMClass) and the
// program's icon for every window, the message boxes too; the windows' roles
// and announcements on the accessibility bus. Once, before the first window.
void PresentProgramToDesktop();

// Hands a web address or a mail link to the desktop's opener, xdg-open, and
// calls failed when there is none or it ends with an error. The window goes on
// while the opener runs.
void OpenOnDesktop(const QUrl& url, const std::function<void()>& failed);
