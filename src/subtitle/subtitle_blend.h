#pragma once
// Blending a subtitle canvas (32 bits per pixel: blue, green, red, coverage) into a picture, with
// the exact integer arithmetic of the player's renderers. Pure functions; any thread.
//
// Every write is clipped to the picture, and the canvas is never read outside its w x h pixels:
// for an odd canvas width or height the last column/row is paired with itself in the 2 x 2 chroma
// average (its chroma is still blended).
#include <cstdint>

// YV12 picture: luma plane of line length L (pixels) and height H, then the V plane at L*H and the
// U plane at L*H + L*H/4, each with line length L/2 and H/2 rows. y is rounded down to even.
// stride: the canvas row length in pixels.
void BlendYV12(std::uint8_t* picture, int line_length, int height, const std::uint8_t* canvas, int stride, int w, int h,
               int x, int y);
// RGB24 picture: bottom-up rows of 3-byte pixels (B, G, R), each row padded to a multiple of 4
// bytes; line_length in pixels, height the picture's height. Canvas pixel (j, i) lands at column
// x + j, bottom-up row height - y - i - 1.
void BlendRGB24(std::uint8_t* picture, int line_length, int height, const std::uint8_t* canvas, int stride, int w,
                int h, int x, int y);
// The part [begin, end) of count canvas pixels, starting at picture position at, that lies within
// 0 .. limit - 1 of the picture (empty when none does). Any position: no overflow.
struct ClipRange {
    int begin, end;
};
ClipRange ClipToPicture(std::int64_t at, int count, int limit);
// Row length in bytes of an RGB24 picture line_length pixels wide.
int Rgb24Stride(int line_length);
