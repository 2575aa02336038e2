#pragma once
// Small pieces shared by the player's ordinary dialogs (about box, media information, update
// notice, options sheet, file dialogs): the dialog results the callers compare with, the
// application's icon, and the text and path conversions between our wide strings and Qt.
// User-interface thread only, except the pure conversions (any thread).
#include <QIcon>
#include <QString>
#include <string>

// Results of a modal run, as the callers of the update notice and the file dialogs expect them.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

namespace tvx_ui {

// Display text <-> wide string (UTF-32 on Linux; no loss for valid text).
QString ToQ(const std::wstring& text);
std::wstring FromQ(const QString& text);

// Paths go through the file-system bytes, so a file name that is not valid UTF-8 (carried in our
// wide strings as U+DC80..U+DCFF) reaches Qt and comes back as the very same bytes.
QString PathToQ(const std::wstring& path);
std::wstring PathFromQ(const QString& path);

// The application's icon (icon 128 of the dialog templates): the window icon the application set,
// or the style's standard media icon when it has none yet. Never null.
QIcon AppIcon();

}  // namespace tvx_ui
