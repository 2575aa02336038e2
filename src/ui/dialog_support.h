#pragma once
// Small pieces shared by the player's ordinary dialogs (about box, media information, update
// notice, options sheet, file dialogs): the dialog results the callers compare with, the
// application's icon, and the text and path conversions between our wide strings and Qt.
// User-interface thread only, except the pure conversions (any thread).
#include <QIcon>
#include <QString>
#include <functional>
#include <string>

class QDialog;
class QLabel;
class QPushButton;
class QWidget;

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

// Widgets the about box and the update notice build alike; each is a child of parent (Qt owns it).
// The application's icon at 32 x 32, at the top left of its cell.
QLabel* MakeIconLabel(QWidget* parent);
// The dialog's message ("text1000"), shown as plain text: no markup in a version or file name is
// ever interpreted.
QLabel* MakeTextLabel(QWidget* parent);
// A link ("link1004") showing text that calls onClicked when followed by mouse or keyboard. The
// caller offers it only when WebLinkAvailable() (web_links.h).
QLabel* MakeLinkLabel(QWidget* parent, const QString& text, std::function<void()> onClicked);
// The default button ("ok1") of at least minimumWidth pixels; a click accepts the dialog.
QPushButton* MakeAcceptButton(QDialog* dialog, const QString& text, int minimumWidth);

}  // namespace tvx_ui
