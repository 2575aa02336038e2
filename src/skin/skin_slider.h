#pragma once
// CSkinSlider: the seek bar and the volume bar (kind "Slider"): a track tiled from the control's
// image and a thumb over the integer range 0..maximum.
//
// Scale: the track length L is the client width minus the thumb width (height for a vertical
// slider), never below 0; s = L / maximum pixels per unit. PixelOf(v) = 0 for maximum 0, else
// int(v * s + 0.5); ValueOf(p) = int(p / s + 0.5). A horizontal thumb snaps to whole units.
//
// The thumb follows the model, not the mouse: a press or drag raises "SliderPosChanged" (value
// under the thumb, L) and moves the thumb's pixel; the owner answers by changing the model, whose
// event comes back through SetPosition. A horizontal thumb moves only once the pointer is 3 pixels
// from the press point (a click that wobbles does not seek twice).
//
// Events, besides those of CSkinCtrl:
//   "SliderPosChanged" (value, L)   the user moved the thumb by a press or a drag
//   "SliderPosHovered" (value, L)   the pointer moves over the slider, pressed or not
//
// Marks (the seek bar's chapters): thin lines across the track at values of the range, drawn under
// the thumb; a mark at 0 or beyond the maximum is not drawn.
//
// Usage: Create(parent, true, 5, -40, -5, 12, LoadImageResource(20024), 12, 12,
//               LoadImageResource(20025)); SetMaximum(100); SetPosition(80); update();
// The owner enables or disables the widget (a disabled slider gets no mouse input).
// Ownership and threads: as CSkinCtrl; the thumb image belongs to the window's cache.
#include <vector>

#include "skin/skin_ctrl.h"

class CSkinSlider : public CSkinCtrl {
public:
    CSkinSlider();

    bool Create(QWidget* parent, bool horizontal, int x, int y, int width, int height, CMemDC2* trackImage,
                int thumbWidth, int thumbHeight, CMemDC2* thumbImage);

    std::wstring GetTypeName() const override { return L"Slider"; }
    void Paint(QPainter& painter) override;

    void SetHorizontal(bool horizontal) { horizontal_ = horizontal; }
    bool IsHorizontal() const { return horizontal_; }
    void SetThumb(int width, int height, CMemDC2* image);
    CMemDC2* GetThumbImage() const { return thumbImage_; }
    QSize GetThumbSize() const { return QSize(thumbWidth_, thumbHeight_); }
    void SetMaximum(int maximum) { maximum_ = maximum; }
    int GetMaximum() const { return maximum_; }
    int GetMinimum() const { return 0; }
    // Stores the value and moves the thumb to PixelOf(value). Does not repaint.
    void SetPosition(int value);
    int GetPosition() const { return position_; }
    // Thumb's top-left corner in the control.
    QPoint GetThumbPos() const { return QPoint(thumbX_, thumbY_); }

    // The keyboard's and assistive tools' way to move the thumb: raises "SliderPosChanged" with
    // `value` clamped to the range, as a press there would (the owner sets the position back).
    void ChangeByUser(int value);
    // One arrow key's and one Page key's worth of the range (at least 1).
    int SingleStep() const;
    int PageStep() const;
    // Replaces the marks (values of the range). Does not repaint.
    void SetMarks(std::vector<int> values) { marks_ = std::move(values); }
    const std::vector<int>& GetMarks() const { return marks_; }
    // The pixel column of a mark's line: the thumb's centre when it rests on that value.
    int MarkPixel(int value) const;
    // The tooltip then ends in the value as a percentage of the maximum ("Volume: 80%").
    void SetPercentInTooltip(bool on) { percentInTooltip_ = on; }
    std::wstring TooltipText() const override;

    int TrackLength() const;
    int PixelOf(int value) const;
    int ValueOf(int pixel) const;

protected:
    void OnLeftDown(QPoint point) override;
    void resizeEvent(QResizeEvent* event) override;
    // Arrows step, Page Up / Page Down step by a tenth, Home and End go to the ends.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnSelfDragging(ISubject*, EventArg x, EventArg y);
    void OnSelfMouseMove(ISubject*, EventArg x, EventArg y);
    double Scale() const;
    // Thumb pixel along the axis for a pointer at `point` (client coordinates), clamped to [0, L].
    int ThumbPixelFor(QPoint point) const;
    void MoveThumbTo(QPoint point);

    int maximum_ = 0;
    int position_ = 0;
    bool horizontal_ = true;
    bool percentInTooltip_ = false;
    int thumbX_ = 0;
    int thumbY_ = 0;
    int thumbWidth_ = 0;
    int thumbHeight_ = 0;
    CMemDC2* thumbImage_ = nullptr;
    int grabX_ = 0;
    int grabY_ = 0;
    QPoint pressPoint_;
    std::vector<int> marks_;
};
