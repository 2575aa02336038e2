// The plain rules of skin descriptions: integers, colours, pieces and anchoring.
#include <gtest/gtest.h>

#include <climits>

#include "skin/skin_geometry.h"

// Feeds literal text and numbers to three parsers and the geometry resolver and compares the
// results exactly, with no window created and no skin loaded. The integer parser returns only a
// value, so unreadable text and a real zero give the same answer. The colour and piece parsers
// report success in their return value and write the result through the second argument, and the
// tests check both, including what a rejected text leaves there. Anchoring is tested apart from
// parsing, on geometries given directly as numbers.
TEST(SkinInteger, ReadsLikeTheDescriptionRuleSays) {
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {
        {L"12", 12},
        {L"  -40 ", -40},
        {L"+7", 7},
        {L"12px", 12},
        {L"", 0},
        {L"abc", 0},
        {L"- 5", 0},
        {L"\t300\t", 300},
        {L"0x10", 0},
        {L"3.9", 3},
        {L"99999999999", INT_MAX},
        {L"-99999999999", INT_MIN},
        {L"--1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSkinInteger(c.text), c.value) << "text: '" << std::wstring(c.text).size();
}

TEST(SkinColor, NeedsExactlyThreePiecesAndKeepsLowBits) {
    struct Case {
        const wchar_t* text;
        bool ok;
        SkinColor color;
    } cases[] = {
        {L"255,0,0", true, SkinRgb(255, 0, 0)},
        {L" 255 , 0 , 0 ", true, SkinRgb(255, 0, 0)},
        {L"1,,2,3", true, SkinRgb(1, 2, 3)},  // empty pieces are dropped
        {L"255,0", false, 0},                 // two numbers
        {L"1,2,3,4", false, 0},
        {L"", false, 0},
        {L"   ", false, 0},
        {L",,,", false, 0},
        {L"256,257,-1", true, SkinRgb(0, 1, 255)},        // low 8 bits
        {L"72,72,64", true, 72 + 256 * 72 + 65536 * 64},  // a COLORREF
    };
    for (const Case& c : cases) {
        // The starting value matches no expected colour, so the failing rows prove that a rejected
        // text sets the colour to 0 instead of leaving it alone.
        SkinColor color = 0x123456;
        EXPECT_EQ(ParseSkinColor(c.text, color), c.ok) << std::wstring(c.text).size();
        EXPECT_EQ(color, c.color);
    }
}

TEST(SkinPiece, NeedsAtLeastFourNumbers) {
    QRect piece(1, 2, 3, 4);
    // A rejected piece keeps its earlier rectangle, unlike a rejected colour, which becomes 0.
    EXPECT_FALSE(ParseSkinPiece(L"70,0,10", piece));
    EXPECT_EQ(piece, QRect(1, 2, 3, 4));
    // Numbers after the fourth are ignored, where a colour with one number too many is refused.
    EXPECT_TRUE(ParseSkinPiece(L" 59 , 0,10,25, 99", piece));
    EXPECT_EQ(piece, QRect(59, 0, 10, 25));
    EXPECT_TRUE(ParseSkinPiece(L"1,,2,,3,4", piece));
    EXPECT_EQ(piece, QRect(1, 2, 3, 4));
}

TEST(SkinGeometryAnchoring, NegativeValuesAnchorToTheFarEdges) {
    struct Case {
        // A negative width or height places the far side that distance inside the window. For {5,
        // 25, -165, -40} in 640x400 the right side is 640 - 165 = 475 and the bottom 400 - 40 =
        // 360, giving 470 by 335. In a window 100 wide the right side would be -65, left of x = 5,
        // so the width stops at 0.
        SkinGeometry g;
        int W, H;
        QRect expected;
    } cases[] = {
        {{-50, 0, 40, 10}, 300, 200, QRect(250, 0, 40, 10)},
        {{-50, 0, -10, 10}, 300, 200, QRect(250, 0, 40, 10)},    // stretches from 250 to 290
        {{5, 25, -165, -40}, 640, 400, QRect(5, 25, 470, 335)},  // the built-in screen
        {{5, 25, -165, -40}, 800, 600, QRect(5, 25, 630, 535)},
        {{-160, 45, -155, -40}, 640, 400, QRect(480, 45, 5, 315)},
        {{5, -40, -5, 12}, 640, 400, QRect(5, 360, 630, 12)},
        {{-17, 7, 10, 9}, 200, 150, QRect(183, 7, 10, 9)},
        {{5, 25, -165, -40}, 100, 50, QRect(5, 25, 0, 0)},  // squeezed out: never negative
        {{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, 300, 200, QRect(INT_MIN + 300, INT_MIN + 200, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolveSkinGeometry(c.g, c.W, c.H), c.expected)
            << c.g.x << "," << c.g.y << "," << c.g.width << "," << c.g.height << " in " << c.W << "x" << c.H;
}
