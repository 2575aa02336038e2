/*
 * Turns skin description text into integers, colours and rectangles, and resolves stored geometry
 * against a parent's size. The colour and piece parsers cut their text with Split and read the
 * pieces through ParseSkinInteger, so both share its tolerance of trailing characters. Nothing is
 * kept between calls.
 */
#include "skin/skin_geometry.h"

#include <climits>
#include <cwctype>
#include <vector>

#include "app/misc_func.h"

int ParseSkinInteger(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Held one above INT_MAX: long digit strings cannot overflow the 64-bit product, and
        // "-2147483648" still comes out exactly once the sign is applied.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

bool ParseSkinColor(const std::wstring& text, SkinColor& color) {
    color = 0;
    std::vector<std::wstring> pieces;
    Split(text, L",", pieces);
    if (pieces.size() != 3) return false;
    // Components wrap instead of clamping: "256,0,-1" gives red 0 and blue 255.
    color = SkinRgb(ParseSkinInteger(pieces[0]), ParseSkinInteger(pieces[1]), ParseSkinInteger(pieces[2]));
    return true;
}

bool ParseSkinPiece(const std::wstring& text, QRect& piece) {
    std::vector<std::wstring> pieces;
    Split(text, L",", pieces);
    if (pieces.size() < 4) return false;
    piece = QRect(ParseSkinInteger(pieces[0]), ParseSkinInteger(pieces[1]), ParseSkinInteger(pieces[2]),
                  ParseSkinInteger(pieces[3]));
    return true;
}

QRect ResolveSkinGeometry(const SkinGeometry& g, int parentWidth, int parentHeight) {
    // Sums in 64 bits: values read from a description may lie anywhere in the int range.
    auto clampInt = [](long long v) { return static_cast<int>(v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : v)); };
    const int x = g.x < 0 ? clampInt(static_cast<long long>(g.x) + parentWidth) : g.x;
    const int y = g.y < 0 ? clampInt(static_cast<long long>(g.y) + parentHeight) : g.y;
    // The resolved x is subtracted, so a negative width is a margin from the parent's right edge.
    // With a parent width of 300, x -150 and width -5 give x 150 and width 145, ending at 295.
    long long w = g.width < 0 ? static_cast<long long>(g.width) + parentWidth - x : g.width;
    long long h = g.height < 0 ? static_cast<long long>(g.height) + parentHeight - y : g.height;
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    return QRect(x, y, clampInt(w), clampInt(h));
}
