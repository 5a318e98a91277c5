// Device-independent bitmaps and icon groups read into RGBA pixels, never
// reading past the resource's end.
#include "platform/window/dib_image.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint32_t COMPRESSION_NONE = 0;  // BI_RGB
constexpr size_t GROUP_HEADER_BYTES = 6;  // reserved, type, count
constexpr size_t GROUP_ENTRY_BYTES = 14;  // width, height, colours, reserved, planes, bits, bytes, number
constexpr uint16_t ICON_GROUP_TYPE = 1;
constexpr uint8_t OPAQUE = 255;

// Takes the n bytes little-endian, starting from the last: 34 12 (hex) gives 0x1234. Going byte by
// byte, it needs no alignment of p; n may be at most 4.
uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int k = n - 1; k >= 0; k--) v = v << 8 | p[k];
  return v;
}

struct DibLayout {
  int width, height;  // height of the colour image
  bool topDown;
  int bits;
  const uint8_t* palette;  // 4 bytes an entry: blue, green, red, unused
  uint32_t paletteEntries;
  const uint8_t* colour;   // the first stored row
  size_t colourStride;
};

// Rows are padded to whole 4-byte units: 5 pixels of 24 bits take 15 bytes, and (120 + 31) / 32 *
// 4 gives 16.
size_t Stride(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// Finds the parts of a DIB whose stored height is `heightFactor` times the
// colour image's; false for what cannot be read.
bool Layout(const uint8_t* b, size_t size, int heightFactor, DibLayout* d) {
  // The fields below lie within the first 40 bytes, so this test must come before any of them is
  // read.
  if (b == nullptr || size < INFO_HEADER_BYTES) return false;
  uint32_t headerBytes = Le(b, 4);
  int32_t width = static_cast<int32_t>(Le(b + 4, 4)), storedHeight = static_cast<int32_t>(Le(b + 8, 4));
  d->bits = static_cast<int>(Le(b + 14, 2));
  uint32_t compression = Le(b + 16, 4), used = Le(b + 32, 4);
  // A header longer than 40 bytes is accepted; its own length, not the constant, tells where the
  // colour table starts.
  if (headerBytes < INFO_HEADER_BYTES || headerBytes > size || compression != COMPRESSION_NONE) return false;
  bool knownDepth = d->bits == 1 || d->bits == 4 || d->bits == 8 || d->bits == 24 || d->bits == 32;
  // INT32_MIN has no positive counterpart, so std::abs below would overflow on it.
  if (!knownDepth || storedHeight == INT32_MIN) return false;
  d->topDown = storedHeight < 0;
  // An icon stores colour rows and mask rows under one height: 64 stored with a factor of 2 gives
  // an image 32 high.
  int32_t height = std::abs(storedHeight) / heightFactor;
  if (width <= 0 || height <= 0 || width > DIB_LARGEST_SIDE || height > DIB_LARGEST_SIDE) return false;
  d->width = width;
  d->height = height;
  // Above 8 bits a pixel holds its own colour, yet a table of `used`
  // entries may still stand before the pixels: it is stepped over.
  if (d->bits <= 8) d->paletteEntries = used != 0 && used < (1u << d->bits) ? used : 1u << d->bits;
  else d->paletteEntries = used;
  // Dividing the space left, rather than multiplying the count, keeps a huge count from
  // overflowing; it also keeps the subtraction in the last test from wrapping.
  if (d->paletteEntries > (size - headerBytes) / 4) return false;
  size_t paletteBytes = static_cast<size_t>(d->paletteEntries) * 4;
  d->palette = b + headerBytes;
  d->colour = d->palette + paletteBytes;
  d->colourStride = Stride(width, d->bits);
  // Only the colour rows are checked here; an icon's mask is checked by ReadIconImage.
  return d->colourStride * static_cast<size_t>(height) <= size - headerBytes - paletteBytes;
}

// The stored row that holds image row y (counted from the top).
const uint8_t* Row(const uint8_t* first, size_t stride, int height, bool topDown, int y) {
  // Bottom-up, image row 0 of 32 is stored row 31. Colour and mask rows both go through here, each
  // with its own stride.
  return first + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
}

void ColourPixel(const DibLayout& d, const uint8_t* row, int x, uint8_t* rgba) {
  if (d.bits >= 24) {
    const uint8_t* bgr = row + static_cast<size_t>(x) * (d.bits / 8);
    rgba[0] = bgr[2], rgba[1] = bgr[1], rgba[2] = bgr[0];
    rgba[3] = d.bits == 32 ? bgr[3] : OPAQUE;
    return;
  }
  size_t bit = static_cast<size_t>(x) * d.bits;
  // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
  // shifted by 8 - 4 - 4 = 0, its low half.
  unsigned index = (row[bit / 8] >> (8 - d.bits - bit % 8)) & ((1u << d.bits) - 1);
  // A table may be shorter than the depth allows, so an index past its end gives black instead of
  // a read outside it.
  const uint8_t* entry = index < d.paletteEntries ? d.palette + index * 4 : nullptr;
  rgba[0] = entry ? entry[2] : 0, rgba[1] = entry ? entry[1] : 0, rgba[2] = entry ? entry[0] : 0;
  rgba[3] = OPAQUE;
}

void ReadColours(const DibLayout& d, RgbaImage* out) {
  out->width = d.width;
  out->height = d.height;
  out->pixels.assign(static_cast<size_t>(d.width) * d.height * RGBA_BYTES, 0);
  for (int y = 0; y < d.height; y++) {
    const uint8_t* row = Row(d.colour, d.colourStride, d.height, d.topDown, y);
    for (int x = 0; x < d.width; x++)
      ColourPixel(d, row, x, &out->pixels[(static_cast<size_t>(y) * d.width + x) * RGBA_BYTES]);
  }
}

bool AnyAlpha(const RgbaImage& image) {
  for (size_t k = 3; k < image.pixels.size(); k += RGBA_BYTES)
    if (image.pixels[k] != 0) return true;
  return false;
}

}  // namespace

bool ReadBitmapResource(const uint8_t* bytes, size_t size, RgbaImage* out) {
  DibLayout d;
  if (!Layout(bytes, size, 1, &d)) return false;
  ReadColours(d, out);
  // ColourPixel copies the fourth byte of a 32-bit pixel as alpha; a bitmap's is overwritten here
  // so that every pixel is opaque.
  for (size_t k = 3; k < out->pixels.size(); k += RGBA_BYTES) out->pixels[k] = OPAQUE;
  return true;
}

bool ReadIconImage(const uint8_t* bytes, size_t size, RgbaImage* out) {
  DibLayout d;
  if (!Layout(bytes, size, 2, &d)) return false;
  ReadColours(d, out);
  // A 32-bit image whose alpha is zero throughout would be invisible, so it takes its transparency
  // from the mask, like the lower depths.
  if (d.bits == 32 && AnyAlpha(*out)) return true;
  const uint8_t* mask = d.colour + d.colourStride * static_cast<size_t>(d.height);
  size_t maskStride = Stride(d.width, 1);
  // Layout has made sure that the colour rows end within the resource, so the difference is not
  // negative. If the mask does not fit whole, none of it is used and the image becomes opaque.
  bool hasMask = maskStride * static_cast<size_t>(d.height) <= static_cast<size_t>(bytes + size - mask);
  for (int y = 0; y < d.height; y++) {
    const uint8_t* row = hasMask ? Row(mask, maskStride, d.height, d.topDown, y) : nullptr;
    for (int x = 0; x < d.width; x++) {
      bool clear = row != nullptr && (row[x / 8] >> (7 - x % 8) & 1) != 0;
      out->pixels[(static_cast<size_t>(y) * d.width + x) * RGBA_BYTES + 3] = clear ? 0 : OPAQUE;
    }
  }
  return true;
}

bool IsPngImage(const uint8_t* bytes, size_t size) {
  static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Only the signature is compared, so true says nothing about whether the rest can be decoded.
  return bytes != nullptr && size >= sizeof SIGNATURE && std::memcmp(bytes, SIGNATURE, sizeof SIGNATURE) == 0;
}

uint16_t ChooseIconImage(const uint8_t* group, size_t size, int wanted) {
  if (group == nullptr || size < GROUP_HEADER_BYTES || Le(group + 2, 2) != ICON_GROUP_TYPE) return 0;
  size_t count = Le(group + 4, 2);
  // Once the whole list is known to fit, the loop can read each entry without further tests.
  if (count > (size - GROUP_HEADER_BYTES) / GROUP_ENTRY_BYTES) return 0;
  uint16_t best = 0;
  int bestDistance = 0, bestBits = 0;
  for (size_t k = 0; k < count; k++) {
    const uint8_t* e = group + GROUP_HEADER_BYTES + k * GROUP_ENTRY_BYTES;
    int side = e[0] == 0 ? 256 : e[0];  // 0 stands for 256
    int distance = std::abs(side - wanted), bits = static_cast<int>(Le(e + 6, 2));
    // For 40 wanted, sides 32 and 48 are both 8 away, so the deeper one wins; at equal depth the
    // earlier entry stays.
    if (best == 0 || distance < bestDistance || (distance == bestDistance && bits > bestBits)) {
      best = static_cast<uint16_t>(Le(e + 12, 2));
      bestDistance = distance;
      bestBits = bits;
    }
  }
  return best;
}
