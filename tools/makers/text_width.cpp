/*
 * Measures text from a font's own metrics with stb_truetype, at one fixed size. LoadBoxFont stores
 * the file's bytes, averages the letter widths and derives the line's pixels from that; LineWidth
 * then measures against the same bytes. It needs a BoxFont that LoadBoxFont has accepted, since
 * its tab stops are multiples of the average width.
 */
#include "tools/makers/text_width.h"

#include <stb_truetype.h>

#include <cmath>
#include <cstdio>

namespace {

// 8 × 96 / 72 is 10.67, taken as 11 whole pixels.
constexpr float EM_PIXELS = 11.0f;    // 8 points at 96 dots an inch
constexpr int32_t BOX_TEXT_UNITS = 176;  // the text's width in the box's template, in dialog units
constexpr int32_t UNITS_PER_AVERAGE = 4;  // dialog units in one average character width
constexpr int32_t TAB_AVERAGES = 8;
constexpr int LETTERS = 26;

int32_t Advance(const stbtt_fontinfo& info, float scale, char32_t c) {
  int advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&info, static_cast<int>(c), &advance, &bearing);
  return static_cast<int32_t>(std::lround(advance * scale));
}

// Called afresh for each measurement, because stbtt_fontinfo points into font.file rather than
// owning a copy.
bool Open(const BoxFont& font, stbtt_fontinfo* info, float* scale) {
  int offset = stbtt_GetFontOffsetForIndex(font.file.data(), 0);
  if (offset < 0 || !stbtt_InitFont(info, font.file.data(), offset)) return false;
  *scale = stbtt_ScaleForMappingEmToPixels(info, EM_PIXELS);
  return true;
}

}  // namespace

bool LoadBoxFont(const char* path, BoxFont* font) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) font->file.insert(font->file.end(), chunk, chunk + got);
  std::fclose(file);
  stbtt_fontinfo info;
  float scale;
  if (font->file.empty() || !Open(*font, &info, &scale)) return false;
  // The average width of the 52 letters, rounded, as the system takes it.
  int32_t sum = 0;
  for (int i = 0; i < LETTERS; i++) sum += Advance(info, scale, U'A' + i) + Advance(info, scale, U'a' + i);
  // Adding half the divisor of 52 rounds to nearest: a sum of 300 gives 326 / 52 = 6.
  font->averageWidth = (sum + LETTERS) / (2 * LETTERS);
  // Computed doubled, then halved with 1 added, to round. An average of 6 gives 528, then 529 / 2
  // = 264 pixels.
  font->lineWidth = (BOX_TEXT_UNITS * font->averageWidth * 2 / UNITS_PER_AVERAGE + 1) / 2;
  // A zero average is refused because LineWidth divides by a multiple of it.
  return font->averageWidth > 0;
}

int32_t LineWidth(const BoxFont& font, const std::u32string& line) {
  stbtt_fontinfo info;
  float scale;
  if (!Open(font, &info, &scale)) return 0;
  // A tab moves to the next stop even from a stop: with an average of 6 stops are 48 apart, so
  // widths 48 and 50 both go to 96.
  int32_t tab = TAB_AVERAGES * font.averageWidth, width = 0;
  for (char32_t c : line) width = c == U'\t' ? (width / tab + 1) * tab : width + Advance(info, scale, c);
  return width;
}
