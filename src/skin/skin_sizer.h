#pragma once
// CSkinSizer: the narrow vertical splitter between the video screen and the playlist (kind
// "Sizer"). Dragging it shows a 10-pixel drag line (colour 164,164,164) on the parent and, on
// release, reports the new left edge; a small toggle box (a CSkinCheck child, centred vertically)
// shows or hides the playlist.
//
// Events, besides those of CSkinCtrl:
//   "SkinSizerBoxChecked" (checked 1/0, 0)      the box was clicked; the flag is already inverted
//   "SkinSizerPosChanged" (position, press x)   a drag ended: the new left edge of the sizer in
//       the parent's client coordinates, and the pointer's x at the press (0 when the position
//       was clamped: below the minimum it becomes the minimum; beyond parent width - 2 * sizer
//       width it becomes parent width - sizer width / 2)
//
// Usage: Create(parent, -160, 45, -155, -40, 300, LoadImageResource(136), 6); observe the two
// events; SetBoxChecked mirrors the panel state.
// Ownership: the box is a member; the drag line is a child widget of the parent, owned here.
// Threads: user-interface thread only.
#include <memory>

#include "skin/skin_check.h"

class CSkinSizer : public CSkinCtrl {
public:
    CSkinSizer();
    ~CSkinSizer() override;

    bool Create(QWidget* parent, int x, int y, int width, int height, int minimumPosition, CMemDC2* boxImage,
                int boxPieces);

    std::wstring GetTypeName() const override { return L"Sizer"; }
    void Paint(QPainter& painter) override;
    void UpdateCursor() override;

    // Gives the box its image strip; the box is (image width / pieces) x image height. A pieces
    // count below 1 is read as 6, the count of the box's strip (three unchecked, three checked
    // pieces), so a description that forgets "box_pieces" still shows a sound box.
    void SetBox(CMemDC2* image, int pieces);
    // The background until a skin sets another (and again when a skin is replaced).
    static constexpr SkinColor kDefaultBackgroundColor = SkinRgb(72, 72, 64);
    void SetBackgroundColor(SkinColor color);
    SkinColor GetBackgroundColor() const { return background_; }
    bool IsBoxChecked() const { return box_.IsChecked(); }
    void SetBoxChecked(bool checked);
    int GetMinimumPosition() const { return minimumPosition_; }

    // The box, for the owner's tooltip and for tests.
    CSkinCheck& Box() { return box_; }
    // x of the drag line relative to the sizer; -1 outside a drag.
    int GetLineX() const { return lineX_; }
    // True while the drag line is shown on the parent.
    bool IsLineShown() const;
    // Whether Ctrl was held at the release that ended the drag, as the release event carried it
    // (not the keyboard's state when someone asks, which a test or a remote session may not
    // have). Meaningful while "SkinSizerPosChanged" is delivered: the owner resizes the window
    // instead of the panel then.
    bool IsControlHeldAtRelease() const { return controlAtRelease_; }

protected:
    void OnLeftDown(QPoint point) override;
    void OnMouseMove(QPoint point) override;
    void OnLeftUp(QPoint point) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnBoxClicked(ISubject*, EventArg, EventArg);
    void PlaceBox();
    void DrawLine();
    void EraseLine();

    CSkinCheck box_;
    std::unique_ptr<QWidget> line_;
    int lineX_ = -1;
    int pressX_ = 0;
    int minimumPosition_ = 0;
    bool controlAtRelease_ = false;
    SkinColor background_;
};
