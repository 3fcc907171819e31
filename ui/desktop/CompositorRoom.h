// How much room a Wayland compositor gives a window. A Wayland client learns
// nothing of the desktop's panels from the screen (Qt's available geometry
// there is the whole output), but a compositor tells a window the bounds it
// should keep within, and the size it would give the window maximized: the
// output less its panels.
#pragma once

#include <QSize>

// The program's window that the room is asked for: a Wayland window of Qt's,
// which asks a compositor that draws title bars to draw its one, or an X
// window under XWayland, whose frame, title bar included, the compositor adds
// as an X window manager and Qt counts in the window's frame.
enum class RoomFor { WaylandWindow, XWindow };

// The room that the compositor on this program's Wayland display gives a
// window on its output: the bounds it sends a new window, else the size it
// offers a window that asks to be maximized. That room holds the title bar
// Qt draws and, for an X window, the frame; a compositor that draws a Wayland
// window's title bar itself leaves it out of the room it answers. An empty
// size where
// it tells neither, where there is no Wayland display, or where it does not
// answer within half a second (it is then not asked again). Asked on a
// connection of its own through a window that is never mapped, so that
// nothing shows.
QSize CompositorRoom(RoomFor window);
