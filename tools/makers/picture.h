// Pictures drawn with integer arithmetic only, so that every build and every
// run writes the same bytes: colours of 16 bits a channel, coverage masks,
// a box-blur glow, ordered dithering down to 8 bits a channel, and the BMP
// and ICO files that Windows' resource compiler takes.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t CHANNEL_FULL = 65535;  // a colour channel at full
constexpr int32_t COVER_FULL = 65536;    // a mask cell fully covered

struct Colour {
  int32_t r, g, b;  // 0..CHANNEL_FULL each
};

// Colour from 8-bit channels written as 0xRRGGBB.
Colour Rgb(uint32_t hex);
// a + (b − a) × part ÷ whole, rounded towards a.
Colour Mix(Colour a, Colour b, int64_t part, int64_t whole);

struct Picture {
  int32_t width, height;
  std::vector<Colour> pixels;  // top row first
};

struct Mask {
  int32_t width, height;
  std::vector<int32_t> cover;  // 0..COVER_FULL, top row first
};

Picture MakePicture(int32_t width, int32_t height);
Mask MakeMask(int32_t width, int32_t height);

// Colours from stops[0] on the top row to stops[count − 1] on the bottom
// row, the stops spaced evenly.
void FillVerticalGradient(Picture* picture, const Colour* stops, int count);

// Lays layer over picture where mask covers it, at opacity (0..COVER_FULL).
// layer and mask have the picture's size.
void Composite(Picture* picture, const Picture& layer, const Mask& mask, int32_t opacity);

// Adds tint × light × strength ÷ COVER_FULL² to the picture, each channel
// clamped at full: light shining on it.
void AddLight(Picture* picture, const Mask& light, Colour tint, int32_t strength);

// Covers the cells of [x0, x1) × [y0, y1) fully; parts outside are dropped.
void FillRect(Mask* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Covers [x0, x1) × [y0, y1) with its corners rounded to radius (at most
// half the shorter side), the edge smoothed by sampling each cell on a
// 4 × 4 grid. Cells keep the larger of their cover and the new one.
void FillRoundedRect(Mask* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t radius);

// Cover falling from full at (cx, cy) to none on the ellipse of radii rx,
// ry, as the square of one minus the squared elliptic distance.
void FillRadial(Mask* mask, int32_t cx, int32_t cy, int32_t rx, int32_t ry);

// The mask blurred by passes box blurs of half-width radius, across and
// then down: a soft glow of it. Cells outside the mask count as empty.
Mask Blurred(const Mask& mask, int32_t radius, int passes);

// 8-bit channels, ordered-dithered by position so that gradients show no
// bands. The blue, green, red bytes of each pixel, top row first.
std::vector<uint8_t> DitheredBgr(const Picture& picture);

// A Windows BMP file: BITMAPFILEHEADER, BITMAPINFOHEADER (positive height,
// BI_RGB, 24 bits), the rows bottom-up, each padded to 4 bytes.
std::vector<uint8_t> EncodeBmp(const Picture& picture);

// A Windows ICO file of one 24-bit image: ICONDIR, one ICONDIRENTRY, a
// BITMAPINFOHEADER of twice the height, the colour rows bottom-up, then
// the 1-bit AND mask bottom-up, rows padded to 32 bits. A pixel whose
// opaque cover is below half is transparent (mask bit set, colour black).
// The picture is at most 256 pixels a side.
std::vector<uint8_t> EncodeIco(const Picture& picture, const Mask& opaque);
