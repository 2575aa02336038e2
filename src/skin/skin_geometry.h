#pragma once
// The plain rules of skin descriptions: numbers, colours, piece rectangles and the anchoring of
// control geometry to the parent's edges. Pure functions without Qt widgets; any thread.
#include <cstdint>
#include <string>

#include <QRect>

// A skin colour as a Windows COLORREF: R + 256 * G + 65536 * B.
using SkinColor = std::uint32_t;

constexpr SkinColor SkinRgb(int r, int g, int b) {
    return static_cast<SkinColor>(r & 0xff) | (static_cast<SkinColor>(g & 0xff) << 8) |
           (static_cast<SkinColor>(b & 0xff) << 16);
}
constexpr int SkinRed(SkinColor c) { return static_cast<int>(c & 0xff); }
constexpr int SkinGreen(SkinColor c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int SkinBlue(SkinColor c) { return static_cast<int>((c >> 16) & 0xff); }

// A description's integer: trimmed of white space, then an optional sign and decimal digits up to
// the first other character. Empty text or text that does not begin with a number reads 0. A
// number beyond the range of int is held at the nearest end of the range.
int ParseSkinInteger(const std::wstring& text);

// "R,G,B": split at commas with empty pieces dropped; exactly three pieces, each read as an
// integer of which the low 8 bits count. On any other text `color` becomes 0 and the result is
// false (the caller then keeps its current colour).
bool ParseSkinColor(const std::wstring& text, SkinColor& color);

// "x,y,w,h": split at commas with empty pieces dropped; at least four pieces (the rest ignored),
// each trimmed and read as an integer. False (and `piece` untouched) for fewer than four.
bool ParseSkinPiece(const std::wstring& text, QRect& piece);

// A control's stored geometry: negative values anchor to the parent's far edges.
struct SkinGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SkinGeometry&) const = default;
};

// The control's rectangle in a parent client area of parentWidth x parentHeight:
//   x < 0: x + W;  y < 0: y + H;  width < 0: width + W - x;  height < 0: height + H - y
// (with the resolved x and y). The size is never negative: a control squeezed out gets 0.
QRect ResolveSkinGeometry(const SkinGeometry& g, int parentWidth, int parentHeight);
