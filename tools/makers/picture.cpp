/*
 * Draws into 16-bit pictures and coverage masks, then turns the pictures into bytes of Windows
 * image files. Shapes and glows are built up in a Mask, blurred if wanted, and laid on a Picture
 * by Composite or AddLight. Both encoders share the info header and the colour rows, which pass
 * through DitheredBgr on the way to 8 bits a channel. Widths and heights of the picture, layer and
 * mask in one call must agree, because cells are matched by index.
 */
#include "tools/makers/picture.h"

#include <algorithm>

namespace {

constexpr int SUBSAMPLES = 4;  // per side of a cell, for smoothed edges
// A cell is 8 units wide and its samples sit at 1, 3, 5 and 7, so they lie evenly about its centre
// without fractions.
constexpr int64_t SUBSAMPLE_UNITS = 2 * SUBSAMPLES;  // sample positions fall on odd units
constexpr int32_t BAYER_LEVELS = 16;
// A 4 × 4 ordered-dither matrix: each threshold once, neighbours far apart.
constexpr uint8_t BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

constexpr uint32_t BMP_FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint16_t BITS_PER_PIXEL = 24;
constexpr uint32_t BI_RGB = 0;
constexpr int32_t PIXELS_PER_METRE = 3780;  // 96 dots an inch
constexpr uint32_t ICON_DIR_BYTES = 6;
constexpr uint32_t ICON_ENTRY_BYTES = 16;
constexpr uint16_t ICON_TYPE = 1;
constexpr int32_t ICON_MAX_SIDE = 256;

// Takes 64 bits so that a large sum is limited before it is narrowed, not cut off by the cast.
int32_t Clamp(int64_t value, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(value, low), high));
}

// Low byte first, the order Windows files use; Put32 builds on this by writing its low half first.
void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(static_cast<uint8_t>(value));
  out->push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Bytes of a row of width pixels at bits each, padded to 32 bits.
uint32_t RowBytes(int32_t width, int bits) { return (static_cast<uint32_t>(width) * bits + 31) / 32 * 4; }

// The height is written as given, so the icon encoder passes a doubled one. Being positive, it
// tells readers that the rows run from the bottom up.
void PutInfoHeader(std::vector<uint8_t>* out, int32_t width, int32_t height, uint32_t imageBytes) {
  Put32(out, INFO_HEADER_BYTES);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);  // planes
  Put16(out, BITS_PER_PIXEL);
  Put32(out, BI_RGB);
  Put32(out, imageBytes);
  Put32(out, PIXELS_PER_METRE);
  Put32(out, PIXELS_PER_METRE);
  Put32(out, 0);  // colours used: none, no palette
  Put32(out, 0);  // colours important: all
}

// The colour rows bottom-up, each padded; transparent pixels black.
void PutColourRows(std::vector<uint8_t>* out, const Picture& picture, const Mask* opaque) {
  std::vector<uint8_t> bgr = DitheredBgr(picture);
  // A row of 5 pixels has 15 colour bytes and is stored in 16, so the padding is 1.
  uint32_t padding = RowBytes(picture.width, BITS_PER_PIXEL) - static_cast<uint32_t>(picture.width) * 3;
  for (int32_t y = picture.height - 1; y >= 0; y--) {
    for (int32_t x = 0; x < picture.width; x++) {
      size_t at = static_cast<size_t>(y) * picture.width + x;
      bool clear = opaque != nullptr && opaque->cover[at] < COVER_FULL / 2;
      // Black matters for transparent pixels: an icon's colours are combined by XOR after the AND
      // mask, and zero leaves the screen as it was.
      for (int c = 0; c < 3; c++) out->push_back(clear ? 0 : bgr[at * 3 + c]);
    }
    out->insert(out->end(), padding, 0);
  }
}

// The AND mask bottom-up: a set bit lets the screen show through.
void PutMaskRows(std::vector<uint8_t>* out, const Mask& opaque) {
  uint32_t rowBytes = RowBytes(opaque.width, 1);
  for (int32_t y = opaque.height - 1; y >= 0; y--) {
    std::vector<uint8_t> row(rowBytes, 0);
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
    for (int32_t x = 0; x < opaque.width; x++)
      if (opaque.cover[static_cast<size_t>(y) * opaque.width + x] < COVER_FULL / 2)
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out->insert(out->end(), row.begin(), row.end());
  }
}

// One pass of a box blur along lines of count cells, step apart.
void BoxBlurLine(const int32_t* in, int32_t* out, int32_t count, int32_t step, int32_t radius) {
  // A sliding sum: the first radius cells are loaded up front, then each step adds the cell
  // entering on the right and drops the one leaving on the left. The cost does not grow with
  // radius. With radius 1, the cells 0, 300, 0 become 100, 100, 100. in and out must be different
  // buffers, since cells are read again after their output is written.
  int64_t sum = 0;
  int32_t span = 2 * radius + 1;
  for (int32_t i = 0; i < radius && i < count; i++) sum += in[i * step];
  for (int32_t i = 0; i < count; i++) {
    if (i + radius < count) sum += in[(i + radius) * step];
    if (i - radius - 1 >= 0) sum -= in[(i - radius - 1) * step];
    // The divisor stays at the full span near the ends too, so that light fades there instead of
    // piling up at the border.
    out[i * step] = static_cast<int32_t>(sum / span);
  }
}

}  // namespace

Colour Rgb(uint32_t hex) {
  // 257 stretches 8 bits exactly over 16: 0xFF becomes 65535 and 0x80 becomes 32896.
  auto channel = [hex](int shift) { return static_cast<int32_t>((hex >> shift) & 0xFF) * 257; };
  return {channel(16), channel(8), channel(0)};
}

// whole must not be 0, and part belongs in 0..whole, or the result can leave the channel range.
// The difference is taken in 64 bits because its product with part can exceed 32.
Colour Mix(Colour a, Colour b, int64_t part, int64_t whole) {
  auto mix = [part, whole](int32_t from, int32_t to) {
    return static_cast<int32_t>(from + (static_cast<int64_t>(to) - from) * part / whole);
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

Picture MakePicture(int32_t width, int32_t height) {
  return {width, height, std::vector<Colour>(static_cast<size_t>(width) * height, Colour{0, 0, 0})};
}

Mask MakeMask(int32_t width, int32_t height) {
  return {width, height, std::vector<int32_t>(static_cast<size_t>(width) * height, 0)};
}

void FillVerticalGradient(Picture* picture, const Colour* stops, int count) {
  int64_t spans = count - 1;
  // At least 1, so that a picture of one row does not divide by zero.
  int64_t last = std::max(picture->height - 1, 1);
  for (int32_t y = 0; y < picture->height; y++) {
    int64_t position = y * spans;  // in units of last: the stop index times last
    // The bottom row lands exactly on the last stop, which has no successor, so it is counted as
    // the end of the span before. With 3 stops and 5 rows, row 1 has position 2 and mixes stops 0
    // and 1 half and half; row 4 has position 8 and takes all of stop 2.
    int64_t stop = std::min(position / last, spans - 1);
    Colour colour = spans == 0 ? stops[0] : Mix(stops[stop], stops[stop + 1], position - stop * last, last);
    std::fill_n(picture->pixels.begin() + static_cast<size_t>(y) * picture->width, picture->width, colour);
  }
}

void Composite(Picture* picture, const Picture& layer, const Mask& mask, int32_t opacity) {
  for (size_t i = 0; i < picture->pixels.size(); i++) {
    // Cover and opacity multiply: half cover at half opacity gives a weight of 16384, a quarter of
    // COVER_FULL.
    int64_t weight = static_cast<int64_t>(mask.cover[i]) * opacity / COVER_FULL;
    if (weight > 0) picture->pixels[i] = Mix(picture->pixels[i], layer.pixels[i], weight, COVER_FULL);
  }
}

void AddLight(Picture* picture, const Mask& light, Colour tint, int32_t strength) {
  constexpr int64_t SCALE = static_cast<int64_t>(COVER_FULL) * COVER_FULL;
  for (size_t i = 0; i < picture->pixels.size(); i++) {
    // Kept as the full product and divided once per channel, so that faint light loses no more
    // than one rounding. At full cover and strength it is 2^32, and times a full tint it still
    // fits 64 bits.
    int64_t amount = static_cast<int64_t>(light.cover[i]) * strength;
    if (amount == 0) continue;
    Colour& pixel = picture->pixels[i];
    pixel.r = Clamp(pixel.r + tint.r * amount / SCALE, 0, CHANNEL_FULL);
    pixel.g = Clamp(pixel.g + tint.g * amount / SCALE, 0, CHANNEL_FULL);
    pixel.b = Clamp(pixel.b + tint.b * amount / SCALE, 0, CHANNEL_FULL);
  }
}

void FillRect(Mask* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = std::max(y0, 0); y < std::min(y1, mask->height); y++)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, mask->width); x++)
      mask->cover[static_cast<size_t>(y) * mask->width + x] = COVER_FULL;
}

void FillRoundedRect(Mask* mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t radius) {
  const int64_t u = SUBSAMPLE_UNITS;
  // Limiting the radius to half of each side also keeps left ≤ right and top ≤ bottom below, which
  // std::clamp requires.
  int64_t r = std::min<int64_t>({radius, (x1 - x0) / 2, (y1 - y0) / 2}) * u;
  // The rectangle drawn in by r on each side. The rounded shape is the set of points within r of
  // it, so one distance test serves edges and corners alike.
  int64_t left = x0 * u + r, right = x1 * u - r, top = y0 * u + r, bottom = y1 * u - r;
  for (int32_t y = std::max(y0, 0); y < std::min(y1, mask->height); y++) {
    for (int32_t x = std::max(x0, 0); x < std::min(x1, mask->width); x++) {
      int inside = 0;
      for (int i = 0; i < SUBSAMPLES; i++) {
        for (int j = 0; j < SUBSAMPLES; j++) {
          int64_t sx = x * u + 2 * i + 1, sy = y * u + 2 * j + 1;
          int64_t dx = sx - std::clamp(sx, left, right), dy = sy - std::clamp(sy, top, bottom);
          if (dx * dx + dy * dy <= r * r) inside++;
        }
      }
      int32_t& cell = mask->cover[static_cast<size_t>(y) * mask->width + x];
      // Each sample inside is worth 4096: 12 of 16 give 49152. Taking the larger value lets shapes
      // overlap without exceeding COVER_FULL.
      cell = std::max(cell, inside * COVER_FULL / (SUBSAMPLES * SUBSAMPLES));
    }
  }
}

void FillRadial(Mask* mask, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  // The ellipse equation multiplied through by rx² × ry², which avoids fractions. edge ×
  // COVER_FULL must fit in 64 bits for the step further down.
  const int64_t edge = static_cast<int64_t>(rx) * rx * ry * ry;
  for (int32_t y = 0; y < mask->height; y++) {
    for (int32_t x = 0; x < mask->width; x++) {
      int64_t dx = x - cx, dy = y - cy;
      int64_t distance = dx * dx * ry * ry + dy * dy * rx * rx;
      // With a zero radius edge is 0 and every cell is skipped here, so the division below is not
      // reached.
      if (distance >= edge) continue;
      // Halfway out to the ellipse the squared distance is a quarter of edge, so near is 49152 and
      // the cover 36864.
      int64_t near = (edge - distance) * COVER_FULL / edge;
      int32_t& cell = mask->cover[static_cast<size_t>(y) * mask->width + x];
      cell = std::max(cell, static_cast<int32_t>(near * near / COVER_FULL));
    }
  }
}

Mask Blurred(const Mask& mask, int32_t radius, int passes) {
  // b is scratch space of the same size. Each pass blurs rows from a into b, then columns from b
  // back into a, so the result is in a after any number of passes, and zero passes return the mask
  // unchanged.
  Mask a = mask, b = mask;
  for (int pass = 0; pass < passes; pass++) {
    for (int32_t y = 0; y < a.height; y++)
      BoxBlurLine(&a.cover[static_cast<size_t>(y) * a.width], &b.cover[static_cast<size_t>(y) * a.width],
                  a.width, 1, radius);
    for (int32_t x = 0; x < a.width; x++) BoxBlurLine(&b.cover[x], &a.cover[x], a.height, a.width, radius);
  }
  return a;
}

std::vector<uint8_t> DitheredBgr(const Picture& picture) {
  constexpr int64_t STEPS = 2 * BAYER_LEVELS;  // thresholds fall halfway between levels
  std::vector<uint8_t> bgr;
  bgr.reserve(picture.pixels.size() * 3);
  for (int32_t y = 0; y < picture.height; y++) {
    for (int32_t x = 0; x < picture.width; x++) {
      const Colour& pixel = picture.pixels[static_cast<size_t>(y) * picture.width + x];
      // The threshold is (2 × entry + 1) / 32 of one 8-bit level, from 1/32 to 31/32. An exact
      // level such as 32896 gives 128 in all cells, while 33024, about half a level higher, gives
      // 129 in 8 of every 16.
      int64_t threshold = (2 * BAYER[y % 4][x % 4] + 1) * static_cast<int64_t>(CHANNEL_FULL);
      for (int32_t value : {pixel.b, pixel.g, pixel.r})
        bgr.push_back(static_cast<uint8_t>(
            Clamp((value * 255 * STEPS + threshold) / (CHANNEL_FULL * STEPS), 0, 255)));
    }
  }
  return bgr;
}

std::vector<uint8_t> EncodeBmp(const Picture& picture) {
  // A 2 × 2 picture has rows of 8 bytes, so 16 image bytes and a file of 70.
  uint32_t imageBytes = RowBytes(picture.width, BITS_PER_PIXEL) * picture.height;
  uint32_t offset = BMP_FILE_HEADER_BYTES + INFO_HEADER_BYTES;
  std::vector<uint8_t> out;
  out.reserve(offset + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(&out, offset + imageBytes);
  Put32(&out, 0);  // two reserved words
  Put32(&out, offset);
  PutInfoHeader(&out, picture.width, picture.height, imageBytes);
  PutColourRows(&out, picture, nullptr);
  return out;
}

std::vector<uint8_t> EncodeIco(const Picture& picture, const Mask& opaque) {
  uint32_t colourBytes = RowBytes(picture.width, BITS_PER_PIXEL) * picture.height;
  // Sized from the picture, though the mask rows are written from opaque, so opaque must have the
  // picture's size. For 16 × 16 the colours take 768 bytes and the mask 64, and with the header
  // the image is 872.
  uint32_t maskBytes = RowBytes(picture.width, 1) * picture.height;
  uint32_t imageBytes = INFO_HEADER_BYTES + colourBytes + maskBytes;
  // A side of 256 is written as 0 in the directory entry.
  uint8_t width = static_cast<uint8_t>(std::min(picture.width, ICON_MAX_SIDE) % ICON_MAX_SIDE);
  uint8_t height = static_cast<uint8_t>(std::min(picture.height, ICON_MAX_SIDE) % ICON_MAX_SIDE);
  std::vector<uint8_t> out;
  Put16(&out, 0);  // reserved
  Put16(&out, ICON_TYPE);
  Put16(&out, 1);  // images
  out.push_back(width);
  out.push_back(height);
  out.push_back(0);  // no palette
  out.push_back(0);  // reserved
  Put16(&out, 1);    // planes
  Put16(&out, BITS_PER_PIXEL);
  Put32(&out, imageBytes);
  Put32(&out, ICON_DIR_BYTES + ICON_ENTRY_BYTES);
  // The height is doubled because it spans the colour rows and the mask rows stacked together: 32
  // for a picture of 16.
  PutInfoHeader(&out, picture.width, 2 * picture.height, colourBytes + maskBytes);
  PutColourRows(&out, picture, &opaque);
  PutMaskRows(&out, opaque);
  return out;
}
