// The makers of a program of one's own, on inputs made here: the song's
// check (its length, its peak, clipping), the text and name put into one
// code page (the template's Cyrillic one when it holds them), the lines
// measured in the box's font, and pictures read from the formats taken and
// fitted to their size.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tools/makers/image_import.h"
#include "tools/makers/text_encoding.h"
#include "tools/makers/text_width.h"
#include "tools/makers/xm_writer.h"

namespace {

// A file that cannot be opened gives an empty vector, just as an empty file does, so a caller that
// must tell the two apart has to check for the file itself.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  // The character stays an int until it has been compared with EOF; narrowed first, a byte 0xFF
  // could pass for the end of the file.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

std::vector<std::u32string> Lines(const std::string& utf8) {
  std::vector<std::u32string> lines;
  std::string why;
  EXPECT_TRUE(SplitUtf8Lines(utf8, &lines, &why)) << why;
  return lines;
}

// The counterpart of Lines for text that must be refused: the test fails if the text is taken, and
// the reason comes back for comparison.
std::string Refusal(const std::string& utf8) {
  std::vector<std::u32string> lines;
  std::string why;
  EXPECT_FALSE(SplitUtf8Lines(utf8, &lines, &why));
  return why;
}

TEST(TextLines, LineEndsOfEitherKindAndAFinalOneMakeTheSameLines) {
  // A blank line in the middle counts as a line, while a line end at the very end adds none. Empty
  // text is still one empty line, not zero lines.
  std::vector<std::u32string> want = {U"one", U"", U"three\tfour"};
  EXPECT_EQ(Lines("one\n\nthree\tfour\n"), want);
  EXPECT_EQ(Lines("one\r\n\r\nthree\tfour"), want);
  EXPECT_EQ(Lines("\xEF\xBB\xBFone\n\nthree\tfour\r\n"), want);  // a byte-order mark is dropped
  EXPECT_EQ(Lines(""), std::vector<std::u32string>{U""});
}

TEST(TextLines, WhatIsNotUtf8TextIsRefusedSayingWhere) {
  struct Case {
    std::string bytes, why;
  } cases[] = {
      {"caf\xE9\n", "not UTF-8: line 1 has a byte 0xE9 that starts no character"},  // Latin-1
      {"ok\n\xC0\xAF", "not UTF-8: line 2 has a byte 0xC0 that starts no character"},  // overlong
      {"ok\n\xED\xA0\x80", "not UTF-8: line 2 has a byte 0xED that starts no character"},  // a surrogate
      {"cut \xE2\x82", "not UTF-8: line 1 has a byte 0xE2 that starts no character"},
      {"a\x07" "b", "line 1, column 2: (U+0007) is a control character"},
      {"a\nb\rc", "line 2, column 2: (U+000D) is a control character"},  // a lone CR
      {std::string("a\0b", 3), "line 1, column 2: (U+0000) is a control character"},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.bytes), c.why) << c.bytes;
}

struct PageCase {
  const char* text;
  const char* name;
  int page, charset;
};

TEST(CodePage, TheTemplatesCyrillicPageUnlessTheTextNeedsAnother) {
  // Plain ASCII would fit each of these pages, so the first row pins the preference for 1251. The
  // others each need letters that 1251 lacks, and the last has them in the name alone.
  const PageCase cases[] = {
      {"Plain ASCII", "Nightfall", 1251, 204},
      {"Ночь \xC2\xAB" "тиха\xC2\xBB \xE2\x80\x94 \xE2\x84\x96 5", "Ночь", 1251, 204},
      {"Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e \xE2\x82\xAC", "No\xC3\xABl", 1252, 0},
      {"Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84", "Noc", 1250, 238},
      {"\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1", "Nyx", 1253, 161},
      {"Plain text", "G\xC3\xBCnter", 1252, 0},  // the name decides as much as the text
  };
  for (const PageCase& c : cases) {
    std::u32string name;
    ASSERT_TRUE(DecodeUtf8(c.name, &name));
    const CodePage* page = nullptr;
    std::string why;
    // An ASSERT, not an EXPECT, because the page is read through the pointer right after, and it
    // starts out null.
    ASSERT_TRUE(ChooseCodePage(Lines(c.text), name, &page, &why)) << c.text << ": " << why;
    EXPECT_EQ(page->number, c.page) << c.text;
    EXPECT_EQ(page->charset, c.charset) << c.text;
  }
}

TEST(CodePage, TextsNoOnePageHoldsAreRefusedNamingTheCharacter) {
  // The character blamed is the one that does not go with what came before it, and the text comes
  // before the name. In the third case the Cyrillic text stands and the é of the name is reported;
  // in the second the character fits no page even by itself.
  struct Case {
    const char* text;
    const char* name;
    const char* why;
  } cases[] = {
      {"Ночь\ncaf\xC3\xA9", "N", "line 2, column 4: \xC3\xA9 (U+00E9) is in no Windows code page of one byte a "
                                  "character together with the rest"},
      {"\xE4\xB8\xAD", "N", "line 1, column 1: \xE4\xB8\xAD (U+4E2D) is in no Windows code page of one byte a "
                             "character together with the rest"},
      {"Ночь", "Caf\xC3\xA9", "the name, column 4: \xC3\xA9 (U+00E9) is in no Windows code page of one byte a "
                               "character together with the rest"},
  };
  for (const auto& c : cases) {
    std::u32string name;
    ASSERT_TRUE(DecodeUtf8(c.name, &name));
    const CodePage* page = nullptr;
    std::string why;
    EXPECT_FALSE(ChooseCodePage(Lines(c.text), name, &page, &why));
    EXPECT_EQ(why, c.why);
  }
}

TEST(CodePage, EncodingGivesTheCodePagesBytes) {
  std::u32string name;
  ASSERT_TRUE(DecodeUtf8("Ночь", &name));
  const CodePage* page = nullptr;
  std::string why;
  // The text is ASCII, so the name alone settles the page: 1251 here, 1252 for the next name. That
  // shows in the bytes: the euro sign, three bytes in UTF-8, must come out as 0x80, its place in
  // 1252, where 1251 has it at 0x88.
  ASSERT_TRUE(ChooseCodePage(Lines("ok"), name, &page, &why));
  EXPECT_EQ(Encode(name, *page), "\xCD\xEE\xF7\xFC");
  ASSERT_TRUE(DecodeUtf8("Caf\xC3\xA9 \xE2\x82\xAC", &name));
  ASSERT_TRUE(ChooseCodePage(Lines("ok"), name, &page, &why));
  EXPECT_EQ(Encode(name, *page), "Caf\xE9 \x80");
}

#ifdef BRANTWELL_BOX_FONT
// Lines of the program's own text as Wine's box showed them: one that the
// box broke, and the widest that it did not.
TEST(LineWidth, TheBoxsFontTellsALineTheBoxBreaksFromOneItShowsWhole) {
  BoxFont font;
  ASSERT_TRUE(LoadBoxFont(BRANTWELL_BOX_FONT, &font));
  EXPECT_EQ(font.averageWidth, 6);
  // A horizontal dialog unit is a quarter of the average character width, so 176 × 6 / 4 = 264
  // pixels.
  EXPECT_EQ(font.lineWidth, 264);  // 176 dialog units
  EXPECT_GT(LineWidth(font, U"To move the window, press the mouse button anywhere"), font.lineWidth);
  EXPECT_LE(LineWidth(font, U"twelve channels of instruments made in code, mixed"), font.lineWidth);
  // Narrow letters fit more to a line than wide ones.
  EXPECT_LT(LineWidth(font, std::u32string(60, U'i')), LineWidth(font, std::u32string(30, U'W')));
  // A tab stops every eight average widths.
  EXPECT_EQ(LineWidth(font, U"\t"), 8 * font.averageWidth);
  // A tab moves on to the next stop and does not add a fixed width: after a narrow i the line
  // still ends at 8 × 6 = 48 pixels, and only a second tab takes it to 96.
  EXPECT_EQ(LineWidth(font, U"i\t"), 8 * font.averageWidth);
  EXPECT_EQ(LineWidth(font, U"\t\t"), 16 * font.averageWidth);
}
#endif

class CheckSong : public ScratchFolderTest {
 protected:
  // channels channels, each starting a looped square wave of the given
  // height on row 0 of a pattern of 16 rows, at speed 6 and 125 BPM:
  // 16 × 6 ticks of 882 frames, 1.92 s once through.
  std::string Song(const std::string& name, int channels, int16_t height, int instruments = 1) {
    XmSample square;
    for (int i = 0; i < 64; i++) square.values.push_back(i < 32 ? height : static_cast<int16_t>(-height));
    square.loop = 1;
    square.loopLength = 64;
    return Struck(name, square, channels, instruments);
  }
  // The sample struck on row 0 of every channel of a pattern of 16 rows,
  // with as many instruments holding it.
  std::string Struck(const std::string& name, const XmSample& sample, int channels, int instruments = 1) {
    XmInstrument instrument;
    instrument.samples = {sample};
    std::vector<std::pair<int, XmCell>> notes;
    for (int c = 0; c < channels; c++) notes.push_back({c, XmCell{49, 1, 0, 0, 0}});
    XmModule module;
    module.channels = static_cast<uint16_t>(channels);
    module.orders = {0};
    module.patterns = {MakePattern(16, static_cast<uint16_t>(channels), notes)};
    module.instruments.assign(static_cast<size_t>(instruments), instrument);
    return WriteFile(name, WriteXm(module));
  }
  // What check_song prints, and its exit code.
  std::string Run(const std::string& song, int* code) {
    std::string command = std::string(BRANTWELL_CHECK_SONG) + " " + song + " " + dir + "/out.xm 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    int status = pclose(pipe);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
  }
};

TEST_F(CheckSong, ASongWithinFullScaleGivesItsLengthAndPeak) {
  std::string song = Song("quiet.xm", 2, 16);
  int code;
  // 16 rows × 6 ticks × 882 frames are 84672 frames, 1.92 s at 44100 Hz, shown as 0:01.9. The
  // minus sign in the pattern is part of the test: the peak must lie below full scale.
  std::string said = Run(song, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::regex_match(said, std::regex("song: " + song + ": 0:01\\.9 once through, peak -[0-9]+\\.[0-9] dBFS\n")))
      << said;
  // The song must be copied byte for byte, not written anew from what was loaded.
  std::vector<uint8_t> copied = ReadFileBytes(dir + "/out.xm"), given = ReadFileBytes(song);
  EXPECT_EQ(copied, given);
}

TEST_F(CheckSong, ASongBeyondFullScaleIsWarnedOf) {
  std::string song = Song("loud.xm", 8, 127);
  int code;
  // Eight waves of the greatest height add up beyond full scale, so here the peak carries no minus
  // sign. Clipping is a warning only: the exit code stays 0. The patterns are searched for, not
  // matched whole, because the output has more than one line.
  std::string said = Run(song, &code);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::regex_search(said, std::regex("song: " + song + ": 0:01\\.9 once through, peak [0-9]+\\.[0-9] dBFS\n")))
      << said;
  EXPECT_TRUE(std::regex_search(said, std::regex("song: " + song + ": warning: it clips: [0-9]+ samples beyond full "
                                                 "scale, cut there\n")))
      << said;
}

// A mix that peaks just under full scale says 0.0 dBFS, with no minus sign
// the tenth does not carry; clipped samples are counted in words that fit
// the number. The spike: one sample value of 127 panned hard left, struck on
// every channel at once, so that only a frame or two of the left goes beyond.
TEST_F(CheckSong, ThePeakAndTheClippedSamplesReadAsTheyAre) {
  XmSample spike;
  for (int i = 0; i < 64; i++) spike.values.push_back(i == 32 ? 127 : 0);
  spike.pan = 0;
  auto spikes = [&](const std::string& name, int channels, uint8_t volume) {
    XmSample loud = spike;
    loud.volume = volume;
    return Struck(name, loud, channels);
  };
  struct Case {
    std::string song;
    const char* says;  // a line of what check_song says, after "song: SONG: "
  } cases[] = {
      {Song("full.xm", 4, 127), "0:01.9 once through, peak 0.0 dBFS\n"},
      {spikes("one.xm", 3, 48), "warning: it clips: 1 sample beyond full scale, cut there\n"},
      {spikes("two.xm", 3, 56), "warning: it clips: 2 samples beyond full scale, cut there\n"},
  };
  for (const Case& c : cases) {
    int code;
    std::string said = Run(c.song, &code);
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("song: " + c.song + ": " + c.says), std::string::npos) << said;
    EXPECT_EQ(said.find("-0.0 dBFS"), std::string::npos) << said;
  }
}

TEST_F(CheckSong, ARefusedSongStopsWithTheLoadersReasonAndNothingCopied) {
  std::vector<uint8_t> bytes = ReadFileBytes(Song("whole.xm", 2, 16));
  // An XM header ends at 60 + 276 = 336 bytes, so 4 bytes of the first pattern's own header are
  // left.
  bytes.resize(340);  // past the header, inside the first pattern
  std::string song = WriteFile("cut.xm", bytes);
  int code;
  EXPECT_EQ(Run(song, &code), "song: " + song + ": pattern 0 is cut short\n");
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.xm"));
  // A file that cannot be opened has an exit code of its own, 3, apart from the 1 of a song that
  // was read and refused.
  EXPECT_EQ(Run(dir + "/none.xm", &code), "song: " + dir + "/none.xm: cannot open the file\n");
  EXPECT_EQ(code, 3);
}

// A module whose file ends early loads with what it holds, and is built with
// a warning saying what it lacks. Each of the three instruments takes its
// header (263 bytes), one sample header (40) and 64 bytes of data.
TEST_F(CheckSong, WhatAFileEndingEarlyLacksIsWarnedOf) {
  constexpr size_t INSTRUMENT_BYTES = 263 + 40 + 64;
  std::vector<uint8_t> whole = ReadFileBytes(Song("whole.xm", 2, 16, 3));
  // An instrument takes 367 bytes. Cutting 367 - 100 = 267 leaves 100 bytes of the third, less
  // than its 263-byte header, so it counts as blank; 734 - 100 = 634 does the same to the second
  // and loses the third. Cutting 377 removes the third whole and 10 bytes of the second's data,
  // which gives both warnings in one line. Instrument 1, the one played, stays whole in every
  // case.
  struct Case {
    size_t cut;  // bytes off the end
    const char* warning;
  } cases[] = {
      {10, "1 sample cut short, 10 bytes missing"},
      {INSTRUMENT_BYTES - 100, "instrument 3 is blank: the file ends before it"},
      {2 * INSTRUMENT_BYTES - 100, "instruments 2 to 3 are blank: the file ends before them"},
      {INSTRUMENT_BYTES + 10, "instrument 3 is blank: the file ends before it; 1 sample cut short, 10 bytes missing"},
  };
  for (const Case& c : cases) {
    std::string song = WriteFile("cut.xm", std::vector<uint8_t>(whole.begin(), whole.end() - c.cut));
    int code;
    std::string said = Run(song, &code);
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("song: " + song + ": warning: " + c.warning + "\n"), std::string::npos) << said;
  }
  int code;
  // The uncut file must give no warning, which shows that those above come from the cuts.
  EXPECT_EQ(Run(WriteFile("whole.xm", whole), &code).find("warning"), std::string::npos);
}

// The test images carry their own coordinates as colours, red the column and green the row, so a
// pixel of the result tells which source pixel it came from.
class ImageImport : public ScratchFolderTest {
 protected:
  // An image of w × h whose pixel (x, y) is (x, y, x + y) mod 256, alpha a.
  static std::vector<uint8_t> Pattern(int w, int h, uint8_t alpha) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        for (int value : {x, y, x + y, static_cast<int>(alpha)}) rgba.push_back(static_cast<uint8_t>(value));
    return rgba;
  }
  std::string Png(const std::string& name, int w, int h, uint8_t alpha = 255) {
    std::string path = dir + "/" + name;
    std::vector<uint8_t> rgba = Pattern(w, h, alpha);
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return path;
  }
  bool Import(const std::string& path, int w, int h, ImportedImage* image, std::string* why) {
    return ImportImage(path.c_str(), w, h, image, why);
  }
};

TEST_F(ImageImport, AnImageOfTheSizeIsTakenPixelForPixel) {
  ImportedImage image;
  std::string why;
  ASSERT_TRUE(Import(Png("same.png", 64, 64), 64, 64, &image, &why)) << why;
  ASSERT_EQ(image.picture.pixels.size(), 64u * 64u);
  for (int y = 0; y < 64; y += 9)
    for (int x = 0; x < 64; x += 7) {
      // Dividing by 257 undoes the widening of a channel from 8 to 16 bits, as 255 × 257 = 65535.
      // The largest x + y here is 126, so blue does not wrap.
      const Colour& c = image.picture.pixels[y * 64 + x];
      EXPECT_EQ((std::vector<int>{c.r / 257, c.g / 257, c.b / 257}), (std::vector<int>{x, y, x + y}));
      EXPECT_EQ(image.opaque.cover[y * 64 + x], COVER_FULL);
    }
}

TEST_F(ImageImport, AWideImageLosesItsSidesATallOneItsTopAndBottom) {
  ImportedImage image;
  std::string why;
  // 256 × 64 to 64 × 64: the middle 64 columns, 96 to 159, stay.
  ASSERT_TRUE(Import(Png("wide.png", 256, 64), 64, 64, &image, &why)) << why;
  // Red is the source column: (256 - 64) / 2 = 96 columns go from each side, so the row runs from
  // 96 to 159. The tolerance of 1 leaves room for resampling.
  EXPECT_NEAR(image.picture.pixels[32 * 64 + 0].r / 257, 96, 1);
  EXPECT_NEAR(image.picture.pixels[32 * 64 + 63].r / 257, 159, 1);
  EXPECT_NEAR(image.picture.pixels[0].g / 257, 0, 1);
  // 32 × 128 to 64 × 64: the middle 32 rows, 48 to 79, scaled twice.
  ASSERT_TRUE(Import(Png("tall.png", 32, 128), 64, 64, &image, &why)) << why;
  // Green is the source row: (128 - 32) / 2 = 48 rows go from the top and as many from the bottom.
  EXPECT_NEAR(image.picture.pixels[0 * 64 + 32].g / 257, 48, 1);
  EXPECT_NEAR(image.picture.pixels[63 * 64 + 32].g / 257, 79, 1);
}

TEST_F(ImageImport, SeeThroughPixelsAreBlackAndUncovered) {
  ImportedImage image;
  std::string why;
  ASSERT_TRUE(Import(Png("clear.png", 64, 64, 0), 64, 64, &image, &why)) << why;
  EXPECT_EQ(image.opaque.cover[40 * 64 + 40], 0);
  // The source pixel was (40, 40, 80) under its zero alpha, so black here means that the hidden
  // colour was dropped, not carried along.
  EXPECT_EQ(image.picture.pixels[40 * 64 + 40].r, 0);
}

TEST_F(ImageImport, PngJpegAndBmpAreTakenOtherFilesRefusedInOneLine) {
  std::vector<uint8_t> rgba = Pattern(100, 50, 255);
  std::string bmp = dir + "/a.bmp", jpeg = dir + "/a.jpg";
  ASSERT_TRUE(stbi_write_bmp(bmp.c_str(), 100, 50, 4, rgba.data()));
  ASSERT_TRUE(stbi_write_jpg(jpeg.c_str(), 100, 50, 4, rgba.data(), 90));
  WriteFile("a.txt", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n', 0, 0, 0});
  // A TGA stb_image would read: not among the formats taken.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  // Two by two pixels of 24 bits take 12 bytes, so the TGA is complete and can be refused only for
  // its format.
  tga.resize(tga.size() + 12, 0x80);
  WriteFile("a.tga", tga);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};  // cut after the signature
  WriteFile("cut.png", png);
  ImportedImage image;
  std::string why;
  EXPECT_TRUE(Import(bmp, 64, 32, &image, &why)) << why;
  EXPECT_TRUE(Import(jpeg, 64, 32, &image, &why)) << why;
  // The small images each fail in one direction only, 46 in width and 23 in height. The folder
  // itself is among the paths because on Linux it can be opened like a file and fails only when
  // read, which has a message of its own.
  struct Case {
    std::string path, why;
  } refused[] = {
      {dir + "/a.txt", dir + "/a.txt: not a PNG, JPEG or BMP image"},
      {dir + "/a.tga", dir + "/a.tga: not a PNG, JPEG or BMP image"},
      {dir + "/none.png", dir + "/none.png: cannot be opened"},
      {dir, dir + ": cannot be read"},
      {Png("small.png", 46, 100), dir + "/small.png: 46 × 100 pixels, smaller than a tenth of 468 × 233"},
      {Png("short.png", 100, 23), dir + "/short.png: 100 × 23 pixels, smaller than a tenth of 468 × 233"},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(Import(c.path, 468, 233, &image, &why)) << c.path;
    EXPECT_EQ(why, c.why);
  }
  EXPECT_FALSE(Import(dir + "/cut.png", 468, 233, &image, &why));
  // Searching backwards from position 0 tests the beginning alone; the reason inside the brackets
  // is left open.
  EXPECT_EQ(why.rfind(dir + "/cut.png: an image that cannot be read (", 0), 0u) << why;
  // A tenth of 468 × 233 is 46.8 × 23.3, so 47 × 24 is the smallest image taken.
  EXPECT_TRUE(Import(Png("least.png", 47, 24), 468, 233, &image, &why)) << why;  // a tenth, rounded up
}

}  // namespace
