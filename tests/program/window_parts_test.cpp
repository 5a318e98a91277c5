// The parts of the Linux window calls that need no display: the dialog
// template reader, dialog units, and the bitmap and icon readers.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/dialog_template.h"
#include "platform/window/dib_image.h"
#include "platform/platform.h"

namespace {

std::vector<uint8_t> TemplateBytes(int number) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(number), MAKEINTRESOURCEA(5));
  const uint8_t* data = static_cast<const uint8_t*>(LockResource(LoadResource(self, found)));
  return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + SizeofResource(self, found));
}

TEST(DialogTemplate, ReadsTheWindowAndItsFont) {
  std::vector<uint8_t> bytes = TemplateBytes(200);
  auto t = std::make_unique<DialogTemplate>();
  ASSERT_TRUE(ReadDialogTemplate(bytes.data(), bytes.size(), t.get()));
  EXPECT_EQ(t->style & 0xFFFF0000u, 0x80000000u | 0x00C00000u);  // popup, caption
  EXPECT_EQ(t->exStyle, 0x1u);                                     // modal-dialog frame
  EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{5, 6, 100, 50}));
  EXPECT_STREQ(t->caption, "Caf\xC3\xA9 \xE2\x82\xAC");  // é and € from the script's code page
  ASSERT_TRUE(t->hasFont);
  EXPECT_EQ((std::vector<int>{t->pointSize, t->weight, t->italic, t->charset}), (std::vector<int>{9, 700, 1, 186}));
  EXPECT_STREQ(t->face, "Verdana");
  EXPECT_EQ(t->controlCount, 5);
}

// Each character set's texts read in its own code page: one byte of each
// page, converted as the window layer converts the program's texts.
TEST(DialogTemplate, EachCharsetReadsTextsInItsCodePage) {
  struct Case {
    uint8_t charset;
    char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0, '\xE9', "\xC3\xA9"},          // Western: é
      {1, '\xE9', "\xC3\xA9"},          // the default set: Western
      {204, '\xC0', "\xD0\x90"},        // Cyrillic: А
      {238, '\xB9', "\xC4\x85"},        // Central European: ą
      {186, '\xE0', "\xC4\x85"},        // Baltic: ą
      {161, '\xC1', "\xCE\x91"},        // Greek: Α
      {162, '\xFD', "\xC4\xB1"},        // Turkish: ı
      {177, '\xE0', "\xD7\x90"},        // Hebrew: א
      {178, '\xC7', "\xD8\xA7"},        // Arabic: ا
      {163, '\xF5', "\xC6\xA1"},        // Vietnamese: ơ
  };
  for (const Case& c : cases) {
    iconv_t convert = iconv_open("UTF-8", CodePageOfCharset(c.charset));
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1)) << CodePageOfCharset(c.charset);
    char in[] = {c.byte, 0}, out[8] = {};
    char *from = in, *to = out;
    size_t inLeft = 1, outLeft = sizeof out - 1;
    EXPECT_NE(iconv(convert, &from, &inLeft, &to, &outLeft), static_cast<size_t>(-1)) << int{c.charset};
    iconv(convert, nullptr, nullptr, &to, &outLeft);  // Hebrew and Vietnamese hold a letter back for its accents
    iconv_close(convert);
    EXPECT_STREQ(out, c.utf8) << int{c.charset};
  }
}

// The resource compiler writes a CONTROL's class as a name and a
// PUSHBUTTON's or LTEXT's as a number; titles are texts or image numbers.
TEST(DialogTemplate, ReadsEachControlInOrder) {
  struct Want {
    int id;
    ControlClass kind;
    bool classIsNumber;
    bool titleIsNumber;
    const char* title;
    int number, x, y, cx, cy;
    uint32_t exStyle;
  };
  const Want wants[] = {
      {7, ControlClass::Button, false, false, "&Go", 0, 1, 2, 30, 12, 0x200},
      {8, ControlClass::Button, true, false, "Stop", 0, 40, 2, 30, 12, 0},
      {-1, ControlClass::Static, false, true, "", 98, 0, 20, 10, 10, 0},
      {9, ControlClass::Static, true, false, "Words", 0, 0, 35, 40, 8, 0},
      {10, ControlClass::Other, false, false, "", 0, 50, 20, 20, 20, 0},
  };
  std::vector<uint8_t> bytes = TemplateBytes(200);
  auto t = std::make_unique<DialogTemplate>();
  ASSERT_TRUE(ReadDialogTemplate(bytes.data(), bytes.size(), t.get()));
  for (int k = 0; k < 5; k++) {
    const TemplateControl& c = t->controls[k];
    const Want& w = wants[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(c.id, w.id);
    EXPECT_EQ(c.kind, w.kind);
    EXPECT_EQ(c.className.isNumber, w.classIsNumber);
    EXPECT_EQ(c.title.isNumber, w.titleIsNumber);
    EXPECT_STREQ(c.title.text, w.title);
    EXPECT_EQ(c.title.number, w.number);
    EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{w.x, w.y, w.cx, w.cy}));
    EXPECT_EQ(c.exStyle, w.exStyle);
  }
  EXPECT_EQ(t->controls[0].style & 0xFu, 1u);     // default push button
  EXPECT_EQ(t->controls[2].style & 0x21Fu, 0x20Eu);  // bitmap, centred
}

TEST(DialogTemplate, RefusesTheOldKindAndEveryCutTemplate) {
  std::vector<uint8_t> old = TemplateBytes(201), whole = TemplateBytes(200);
  auto t = std::make_unique<DialogTemplate>();
  ASSERT_FALSE(old.empty());
  EXPECT_FALSE(ReadDialogTemplate(old.data(), old.size(), t.get()));
  EXPECT_FALSE(ReadDialogTemplate(nullptr, 0, t.get()));
  // The last control ends with its extra-bytes count; any shorter copy, held
  // in a buffer of exactly its size, is refused without a read past it.
  for (size_t size = 0; size < whole.size(); size++) {
    std::unique_ptr<uint8_t[]> cut(new uint8_t[size == 0 ? 1 : size]);
    std::memcpy(cut.get(), whole.data(), size);
    EXPECT_FALSE(ReadDialogTemplate(cut.get(), size, t.get())) << size;
  }
}

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
  const int cases[][4] = {{5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 3, 4, 5}, {6, 3, 4, 5},
                          {-6, 3, 4, -5}, {1, 1, 3, 0}, {2, 1, 3, 1}, {65536, 65536, 65536, 65536}, {3, 4, 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1] << " " << c[2];
}

// 8 points at 96 dpi is an 11-pixel font; its 52 letters 343 pixels wide
// make 6.6 pixels a letter, so 7 across.
TEST(DialogUnits, FromTheFontAsWindowsFindsThem) {
  EXPECT_EQ(PointsToPixels(8, 96), 11);
  EXPECT_EQ(PointsToPixels(9, 120), 15);
  const int cases[][4] = {{343, 14, 7, 14}, {311, 12, 6, 12}, {286, 13, 6, 13}, {285, 13, 5, 13}};
  for (const auto& c : cases) {
    BaseUnits units = BaseUnitsOfFont(c[0], c[1]);
    EXPECT_EQ(units.x, c[2]) << c[0];
    EXPECT_EQ(units.y, c[3]);
  }
  BaseUnits units{7, 14};
  EXPECT_EQ(DialogUnitsAcross(314, units), 550);
  EXPECT_EQ(DialogUnitsDown(215, units), 376);  // 376.25
  EXPECT_EQ(DialogUnitsDown(85, units), 149);   // 148.75
}

// A DIB in memory: an information header, a colour table, the rows.
std::vector<uint8_t> Dib(int width, int height, int bits, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& rows, uint32_t compression = 0) {
  std::vector<uint8_t> b(40, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int k = 0; k < n; k++) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put(0, 40, 4);
  put(4, static_cast<uint32_t>(width), 4);
  put(8, static_cast<uint32_t>(height), 4);
  put(12, 1, 2);
  put(14, static_cast<uint32_t>(bits), 2);
  put(16, compression, 4);
  put(32, static_cast<uint32_t>(palette.size()), 4);
  for (uint32_t entry : palette)
    for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(entry >> (8 * k)));
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

std::vector<uint8_t> Pixel(const RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * RGBA_BYTES];
  return {p[0], p[1], p[2], p[3]};
}

// 2 × 2 pictures, stored bottom-up (rows padded to 4 bytes) unless the
// height is negative: top left red, top right green, bottom left blue,
// bottom right white.
TEST(BitmapResource, ReadsEachDepthTopRowFirst) {
  const uint32_t palette[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};  // red, green, blue, white
  struct Case {
    const char* name;
    int bits, height;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> rows;
  };
  const Case cases[] = {
      {"24 bits", 24, 2, {}, {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}},
      {"24 bits top-down", 24, -2, {}, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"24 bits after a colour table", 24, 2, {0x00123456, 0x00ABCDEF},
       {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0}},
      {"32 bits", 32, 2, {}, {0xFF, 0, 0, 9, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0xFF, 9, 0, 0xFF, 0, 9}},
      {"8 bits", 8, 2, {palette, palette + 4}, {2, 3, 0, 0, 0, 1, 0, 0}},
      {"4 bits", 4, 2, {palette, palette + 4}, {0x23, 0, 0, 0, 0x01, 0, 0, 0}},
      {"1 bit", 1, 2, {0x000000FF, 0x00FFFFFF}, {0x40, 0, 0, 0, 0x00, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> dib = Dib(2, c.height, c.bits, c.palette, c.rows);
    RgbaImage image;
    ASSERT_TRUE(ReadBitmapResource(dib.data(), dib.size(), &image));
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 2);
    bool oneBit = c.bits == 1;  // two colours: blue and white
    EXPECT_EQ(Pixel(image, 0, 0), (oneBit ? std::vector<uint8_t>{0, 0, 255, 255} : std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(image, 1, 0), (oneBit ? std::vector<uint8_t>{0, 0, 255, 255} : std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(image, 0, 1), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(image, 1, 1), (std::vector<uint8_t>{255, 255, 255, 255}));
  }
}

TEST(BitmapResource, RefusesWhatItCannotRead) {
  std::vector<uint8_t> rows(16, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> dib;
  };
  std::vector<uint8_t> tooShort = Dib(2, 2, 24, {}, rows);
  tooShort.pop_back();
  std::vector<uint8_t> wide = Dib(DIB_LARGEST_SIDE + 1, 1, 1, {0, 0}, rows);
  std::vector<uint8_t> hugeHeader = Dib(2, 2, 24, {}, rows);
  hugeHeader[0] = 0xFF, hugeHeader[1] = 0xFF;
  const Case cases[] = {
      {"rows cut short", tooShort},
      {"compressed", Dib(2, 2, 8, {0, 0}, rows, 1)},
      {"no width", Dib(0, 2, 24, {}, rows)},
      {"no height", Dib(2, 0, 24, {}, rows)},
      {"16 bits", Dib(2, 2, 16, {}, rows)},
      {"too wide", wide},
      {"header past the end", hugeHeader},
      {"header cut short", std::vector<uint8_t>(39, 0)},
  };
  for (const Case& c : cases) {
    RgbaImage image;
    EXPECT_FALSE(ReadBitmapResource(c.dib.data(), c.dib.size(), &image)) << c.name;
  }
  RgbaImage image;
  EXPECT_FALSE(ReadBitmapResource(nullptr, 0, &image));
}

// A 2 × 2 icon image of 24 or 32 bits, stored with twice its height, then
// its mask: the top right pixel's bit set (transparent).
std::vector<uint8_t> IconImage(int bits, uint8_t alpha, bool withMask) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 2; x++) {
      rows.insert(rows.end(), {0x10, 0x20, 0x30});
      if (bits == 32) rows.push_back(alpha);
    }
    while (rows.size() % 4 != 0) rows.push_back(0);
  }
  if (withMask) rows.insert(rows.end(), {0x00, 0, 0, 0, 0x40, 0, 0, 0});  // bottom row first
  return Dib(2, 4, bits, {}, rows);
}

TEST(IconImage, TakesTransparencyFromTheMaskOrFromAlpha) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    uint8_t topRight, bottomLeft;
  };
  const Case cases[] = {
      {"24 bits with mask", IconImage(24, 0, true), 0, 255},
      {"32 bits, no alpha: the mask", IconImage(32, 0, true), 0, 255},
      {"32 bits with alpha", IconImage(32, 128, true), 128, 128},
      {"no mask: opaque", IconImage(24, 0, false), 255, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RgbaImage image;
    ASSERT_TRUE(ReadIconImage(c.image.data(), c.image.size(), &image));
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(Pixel(image, 1, 0)[3], c.topRight);
    EXPECT_EQ(Pixel(image, 0, 1)[3], c.bottomLeft);
    EXPECT_EQ(Pixel(image, 0, 1)[0], 0x30);
  }
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0};
  EXPECT_TRUE(IsPngImage(png, sizeof png));
  EXPECT_FALSE(IsPngImage(png, 7));
}

std::vector<uint8_t> IconGroup(const std::vector<std::vector<int>>& entries) {  // side, bits, number
  std::vector<uint8_t> g = {0, 0, 1, 0, static_cast<uint8_t>(entries.size()), 0};
  for (const auto& e : entries) {
    std::vector<uint8_t> entry(14, 0);
    entry[0] = entry[1] = static_cast<uint8_t>(e[0]);
    entry[6] = static_cast<uint8_t>(e[1]);
    entry[12] = static_cast<uint8_t>(e[2]);
    g.insert(g.end(), entry.begin(), entry.end());
  }
  return g;
}

TEST(IconGroup, ChoosesTheNearestSizeThenTheDeepest) {
  struct Case {
    const char* name;
    std::vector<uint8_t> group;
    int wanted;
    uint16_t number;
  };
  std::vector<uint8_t> cut = IconGroup({{32, 24, 5}});
  cut.pop_back();
  std::vector<uint8_t> cursors = IconGroup({{32, 24, 5}});
  cursors[2] = 2;
  const Case cases[] = {
      {"only one", IconGroup({{64, 24, 1}}), 32, 1},
      {"nearest", IconGroup({{16, 32, 1}, {48, 32, 2}, {24, 32, 3}}), 32, 3},
      {"deepest among equals", IconGroup({{32, 8, 1}, {32, 32, 2}, {32, 24, 3}}), 32, 2},
      {"0 is 256", IconGroup({{0, 32, 1}, {128, 32, 2}}), 256, 1},
      {"empty", IconGroup({}), 32, 0},
      {"cut short", cut, 32, 0},
      {"a cursor group", cursors, 32, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseIconImage(c.group.data(), c.group.size(), c.wanted), c.number) << c.name;
}

}  // namespace
