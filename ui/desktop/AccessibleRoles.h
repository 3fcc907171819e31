// The roles under which a screen reader meets the windows' own widgets,
// where Qt's would mislead it: the main window is a frame, as an
// application's window is, its panels are panels, and the About window's
// links are links.
#pragma once

// Safe to call more than once; affects widgets whose accessible side is
// created afterwards.
void InstallAccessibleRoles();
