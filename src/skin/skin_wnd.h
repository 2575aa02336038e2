#pragma once
// CSkinWnd: a borderless top-level window that paints its own frame from fourteen frame pieces,
// keeps its skinned child controls anchored to its edges, and owns the skin image caches.
//
// Frame. PaintFrame asks GetFramePiece for each of the fourteen pieces (indices as in
// skinning.h: 0-3 the focused title bar, 4-7 the unfocused one, 8-10 the control bar, 11 and 12
// the side fills, 13 the background fill) and draws them in a fixed order, each excluding its area
// from later drawing, so a later piece never overwrites an earlier one: corners first, then the
// fills. A fill piece of zero width or height is skipped. The title bar shows the focused pieces
// while the window is active and holds the keyboard focus itself.
//
// Moving and sizing. Mouse input that no enabled child takes lands on the window. HitTest answers
// a 5-pixel sizing band along every edge, an 8 x 8 grip at the bottom-right corner and the caption
// everywhere else; a left press starts the system's move or resize (QWindow::startSystemMove /
// startSystemResize, which also works on Wayland) and, when no window manager answers, moves or
// sizes the window by hand while the button is held. A press also gives the window the keyboard
// focus.
//
// Image caches. LoadImageFile (key: the file itself, its device and inode, so that one file named
// in several ways is decoded once) and LoadImageResource (key: the resource identifier) decode an
// image once and keep it; a file that cannot be loaded still gets an entry, an empty image (a
// missing file or one that is not a regular file: kept under its spelling, never opened). What one
// window's cache may decode from files is bounded: kMaxDecodedPixels in all until the next
// ReleaseImages (each image within CMemDC2's own bounds); an image beyond that stays empty and is
// logged. The caches serve every control of the window. ReleaseImages frees every image:
// controls must get new images (a skin load) before they paint again.
//
// Usage (the main window derives from it):
//   class CMainWnd : public CSkinWnd { bool GetFramePiece(...) override; ... };
//   Create(nullptr, rect); stop.Create(this, ...); AddControl(&stop); LayoutControls();
//
// Ownership: the window owns both caches; the control list points to controls owned elsewhere
// (members of the derived window). Threads: user-interface thread only; no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CMemDC2;
class CSkinCtrl;
class QPainter;

class CSkinWnd : public QWidget {
public:
    enum class HitArea {
        Client,
        Caption,
        Left,
        Right,
        Top,
        Bottom,
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
    };
    static constexpr int kBorderBand = 5;
    static constexpr int kGripSize = 8;

    CSkinWnd();
    ~CSkinWnd() override;
    CSkinWnd(const CSkinWnd&) = delete;
    CSkinWnd& operator=(const CSkinWnd&) = delete;

    // Makes the window a frameless top-level (owned by `parent` when given) at `rect` in screen
    // coordinates and shows it. The minimum size is GetMinTrackSize.
    virtual bool Create(QWidget* parent, const QRect& rect);
    // Drawn first on every paint. Base: nothing.
    virtual void PaintBackground(QPainter& painter);
    // Draws the frame pieces (see above).
    virtual void PaintFrame(QPainter& painter);
    // The image and rectangle of frame piece `index` (0-13). Base: true with nothing filled (an
    // empty image draws nothing).
    virtual bool GetFramePiece(int index, CMemDC2*& image, QRect& piece);
    // Base: 200 x 150.
    virtual QSize GetMinTrackSize();
    // Places every control of the list by its geometry in the current client size.
    virtual void LayoutControls();
    // The area under a point of the client area (see above).
    virtual HitArea HitTest(QPoint clientPoint) const;

    // The tooltip of a disabled control under a client point (empty: none). Disabled controls (the
    // strings, the screen) let the mouse fall through to the window, so the window asks them.
    std::wstring DisabledControlTooltipAt(QPoint clientPoint) const;

    void AddControl(CSkinCtrl* control);
    void ClearControls() { controls_.clear(); }
    const std::vector<CSkinCtrl*>& Controls() const { return controls_; }

    CMemDC2* LoadImageFile(const std::wstring& path);
    CMemDC2* LoadImageResource(int resourceId);
    void ReleaseImages();
    // Number of cached entries (both caches), for tests.
    std::size_t CachedImageCount() const {
        return fileImages_.size() + otherImages_.size() + resourceImages_.size();
    }
    // Pixels decoded from files since the last ReleaseImages.
    std::int64_t DecodedPixels() const { return decodedPixels_; }
    // 32 Mi pixels (128 MiB as RGB32): a hundred times what a skin of real controls needs.
    static constexpr std::int64_t kMaxDecodedPixels = 32LL * 1024 * 1024;

    // True while the title bar shows its focused pieces.
    bool IsFrameFocused() const;
    // Applies GetMinTrackSize again (after a change the derived window makes).
    void ApplyMinTrackSize();

protected:
    // A left press on the window's own area (not on a control): base starts the system move or
    // resize for the hit area, or the move or resize by hand.
    virtual void OnNonClientLeftDown(HitArea area, QPoint globalPoint);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void UpdateEdgeCursor(QPoint clientPoint);

    // The skinned control the user moved the focus to with Tab or Shift+Tab, while it keeps the
    // focus (QApplication::focusChanged clears it when the focus goes anywhere else). When a
    // program's setFocus (not Tab, not a click) moves the focus from it to the window itself, it
    // goes back to the control: the player hands the focus to its window after loading the next
    // file, and a keyboard user on Previous or Next stays there. User-interface thread.
    QPointer<QWidget> tabbedTo_;

    using FileKey = std::pair<unsigned long long, unsigned long long>;  // device, inode
    std::map<FileKey, std::unique_ptr<CMemDC2>> fileImages_;
    std::map<std::wstring, std::unique_ptr<CMemDC2>> otherImages_;
    std::int64_t decodedPixels_ = 0;
    std::map<int, std::unique_ptr<CMemDC2>> resourceImages_;
    std::vector<CSkinCtrl*> controls_;

    // Move or resize by hand when the system does neither (no window manager).
    HitArea manualArea_ = HitArea::Client;
    QPoint manualPress_;
    QRect manualStart_;
    bool manualActive_ = false;
};
