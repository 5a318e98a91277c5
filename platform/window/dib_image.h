// The pictures among a program's resources as plain pixels: bitmaps (type
// BITMAP: a device-independent bitmap without its file header), icon groups
// and their images (types GROUP_ICON and ICON). Knows nothing of drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels in rows from the top, four bytes each: red, green, blue, alpha
// (not premultiplied).
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

constexpr int RGBA_BYTES = 4;
constexpr int DIB_LARGEST_SIDE = 8192;

// A BITMAP resource: an information header, its colour table and the pixel
// rows (bottom-up, or top-down with a negative height). Uncompressed images
// of 1, 4, 8, 24 and 32 bits per pixel; every pixel opaque.
bool ReadBitmapResource(const uint8_t* bytes, size_t size, RgbaImage* out);

// An ICON resource in its bitmap form: the same header with twice the
// height, the colour rows, then a 1-bit mask whose set bits are transparent.
// 32-bit images with any alpha use their own alpha instead of the mask.
bool ReadIconImage(const uint8_t* bytes, size_t size, RgbaImage* out);

// Whether an ICON resource holds a PNG file rather than a bitmap.
bool IsPngImage(const uint8_t* bytes, size_t size);

// The number of the ICON resource, among those an icon group lists, whose
// size is nearest to `wanted` pixels (the deepest colours among equals); 0
// when the group is damaged or empty.
uint16_t ChooseIconImage(const uint8_t* group, size_t size, int wanted);
