#pragma once
// CSkinString: one line of text on a plain background (kind "String"): the media title and the
// progress time. The text is drawn left-aligned in a band of the font's height centred vertically,
// in the application font's family, semi-bold, at the font height in pixels; what does not fit is
// cut off at the control's right edge.
//
// The text is rendered into an off-screen buffer when it, the colours, the font or the size
// change; painting only copies the buffer (at the window's device-pixel ratio, so text stays sharp
// at 200%).
//
// Usage: Create(parent, 75, 3, -100, 19, 12, 12); SetText(L"Title"); Show(true).
// "text_focus_color" is kept (SetTextFocusColor) but the text is always drawn in the text colour.
// Ownership: owns its buffer. Threads: user-interface thread only.
#include <string>

#include <QFont>
#include <QImage>

#include "skin/skin_ctrl.h"

class CSkinString : public CSkinCtrl {
public:
    CSkinString();

    // The base Create without image; font width and height are stored (-1: not set).
    bool Create(QWidget* parent, int x, int y, int width, int height, int fontWidth, int fontHeight);

    std::wstring GetTypeName() const override { return L"String"; }
    void Paint(QPainter& painter) override;

    // Stores the text and redraws.
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return text_; }
    // The colours a string has until a skin sets others (and again when a skin is replaced).
    static constexpr SkinColor kDefaultTextColor = SkinRgb(222, 222, 222);
    static constexpr SkinColor kDefaultTextFocusColor = SkinRgb(255, 255, 255);
    static constexpr SkinColor kDefaultBackgroundColor = SkinRgb(65, 65, 65);
    // Back to the colours above (a new skin starts from them).
    void ResetColors();
    void SetTextColor(SkinColor color);
    SkinColor GetTextColor() const { return textColor_; }
    void SetTextFocusColor(SkinColor color) { textFocusColor_ = color; }
    SkinColor GetTextFocusColor() const { return textFocusColor_; }
    void SetBackgroundColor(SkinColor color);
    SkinColor GetBackgroundColor() const { return backgroundColor_; }
    void SetFontWidth(int width) { fontWidth_ = width; }
    void SetFontHeight(int height);
    int GetFontWidth() const { return fontWidth_; }
    int GetFontHeight() const { return fontHeight_; }

    // True when the text is wider than the control (its end is cut off).
    bool IsCutOff() const;
    // The whole text when it is cut off, else the control's own tooltip.
    std::wstring TooltipText() const override;

    // The rendered buffer (device pixels; its devicePixelRatio says the scale), for tests.
    const QImage& Buffer() const { return buffer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Renders the buffer (false when there is nothing to render into); Redraw also repaints.
    QFont TextFont() const;  // the application font's family, semi-bold, at the font height
    bool Render();
    bool Render(qreal ratio, QSize deviceSize);
    void Redraw();

    QImage buffer_;
    int fontWidth_ = -1;
    int fontHeight_ = -1;
    std::wstring text_;
    SkinColor textColor_;
    SkinColor textFocusColor_;
    SkinColor backgroundColor_;
};
