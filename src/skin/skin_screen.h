#pragma once
// CSkinScreen: the black area of the main window in which the playback engine's video window is
// placed (kind "Screen").
//
// Placing the picture belongs to the display geometry (display/screen_geometry.h), which lies
// above this library: the owner gives the screen a size handler, called with the client size at
// every size change, which lays the video out (and raises "DisplayRectChanged" on its own subject).
//
// Events, after the base handling, each with the pointer's x and y: "LButtonDown", "LButtonUp",
// "LButtonDblClk", "RButtonDown", "RButtonUp", "MouseMove". The main window disables the screen so
// that mouse input over the video falls through to the window (moving it, its menus).
//
// While an item without video plays, the owner gives the screen what to show in the picture's
// place (ShowArtwork): the cover, scaled to fit with its aspect kept and centred on the black, or,
// without one, a quiet placeholder (the program's icon and the item's caption). The scaled picture
// is made at the change and at a size change, never inside a paint.
//
// Ownership: the engine's video window is a child placed here by the owner; not owned.
// Threads: user-interface thread only.
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

#include "skin/skin_ctrl.h"

class CSkinScreen : public CSkinCtrl {
public:
    CSkinScreen() = default;

    bool Create(QWidget* parent, int x, int y, int width, int height);

    std::wstring GetTypeName() const override { return L"Screen"; }
    void Paint(QPainter& painter) override;

    // Called with the new client size after every size change (and once at once when set on a
    // created screen).
    void SetSizeHandler(std::function<void(int width, int height)> handler);

    // Shows the cover (when not null) or the placeholder made of icon and caption.
    void ShowArtwork(const QImage& cover, const QImage& icon, const QString& caption);
    // Back to the plain black screen.
    void HideArtwork();
    bool ShowsArtwork() const { return artwork_; }
    bool ShowsCover() const { return artwork_ && !cover_.isNull(); }
    // Where the cover is drawn (empty without one): fitted, centred, aspect kept.
    QRect CoverRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ScaleArtwork();

    std::function<void(int, int)> sizeHandler_;
    bool artwork_ = false;
    QImage cover_;
    QImage icon_;
    QString caption_;
    QPixmap scaledCover_;  // cover_ at CoverRect()'s size
};
