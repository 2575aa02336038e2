#pragma once
// The player's icon for its windows (QApplication::setWindowIcon): the desktop theme's "tvx" icon
// when the player is installed and the theme has one, otherwise the artwork built into the
// program (resources/desktop/tvx.svg rendered at 16 to 256 pixels when the program is built).
// Null only when neither exists (a build without rsvg-convert, not installed).
//
// Threads: user-interface thread (it makes a QIcon), after the QApplication exists.
#include <QIcon>

QIcon ApplicationIcon();
