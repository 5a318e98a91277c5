// draw_artwork as the build runs it: small songs written to a temporary
// folder, the program started on them, and its BMP and ICO files read back
// the way Windows' resource compiler and LoadImage read them. Then the
// melody phrase the banner draws, found in songs built in code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch_folder.h"
#include "tests/test_support.h"
#include "tools/makers/melody_phrase.h"
#include "tools/makers/xm_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t BANNER_WIDTH = 468;
constexpr int32_t BANNER_HEIGHT = 233;
constexpr int32_t ICON_SIDE = 64;
// With the info header these put a BMP's first pixel byte at 14 + 40 = 54; in the ICO the image
// starts at 6 + 16 = 22.
constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint32_t ICON_DIR_BYTES = 6;
constexpr uint32_t ICON_ENTRY_BYTES = 16;
// The dialog shows the banner in a picture control 136 dialog units high:
// 221 pixels with Tahoma 8 (13 pixels to 8 units), centred, so the rows
// above and below are cut off.
constexpr int32_t SHOWN_ROWS = 136 * 13 / 8;
// (233 - 221) / 2 = 6 rows lost at each edge, so rows 0..5 and 227..232 must hold nothing but sky.
constexpr int32_t CUT_ROWS = (BANNER_HEIGHT - SHOWN_ROWS) / 2;
constexpr int LIGHT = 150;       // every channel at least this: a letter's or note's face
constexpr int SKY_LUMA_MAX = 140;  // the plain sky is darker than this everywhere
// Notes count semitones from 1 for C-0, so C-4 is 1 + 4 × 12 = 49.
constexpr uint8_t NOTE_C4 = 49;
// The value for a key-off in the XM file, one past the highest note 96. A loaded cell uses
// NOTE_KEY_OFF (0xFF) instead, so the two constants are not interchangeable.
constexpr uint8_t KEY_OFF = 97;

// Rounds a row up to whole 32-bit words. The banner needs no padding (468 × 24 bits = 351 words =
// 1404 bytes), but a mask row of 1-bit pixels would: 64 bits give 8 bytes, 65 would give 12.
int32_t RowBytes(int32_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// A picture as the consumer sees it: top row first, 8-bit red, green, blue.
struct Rgb8 {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // No bounds check: x and y must lie inside the picture, so a picture that came back empty has to
  // be caught by its size first.
  const uint8_t* At(int32_t x, int32_t y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  // Integer brightness 0..255, green weighing most: the weights 2 + 5 + 1 add up to the divisor 8,
  // so pure white stays 255.
  int Luma(int32_t x, int32_t y) const { return (2 * At(x, y)[0] + 5 * At(x, y)[1] + At(x, y)[2]) / 8; }
  // The darkest channel decides, so a saturated colour does not count as light however bright one
  // of its channels is.
  bool Light(int32_t x, int32_t y) const { return *std::min_element(At(x, y), At(x, y) + 3) >= LIGHT; }
};

// 24-bit rows stored bottom-up at offset, each padded to 32 bits.
Rgb8 ReadBottomUpRows(const std::vector<uint8_t>& file, size_t offset, int32_t width, int32_t height) {
  Rgb8 picture{width, height, {}};
  const int32_t stride = RowBytes(width, 24);
  for (int32_t y = 0; y < height; y++) {
    // The last row in the file is the top one: with height 233, y = 0 reads stored row 232 and y =
    // 232 reads stored row 0.
    size_t row = offset + static_cast<size_t>(height - 1 - y) * stride;
    // A stored pixel is blue, green, red, so counting c down from 2 appends red first. Padding at
    // the end of a row is stepped over because each row starts from the stride; at() throws on a
    // read past the file instead of returning stray bytes.
    for (int32_t x = 0; x < width; x++)
      for (int c = 2; c >= 0; c--) picture.rgb.push_back(file.at(row + x * 3 + c));
  }
  return picture;
}

// Checks the BITMAPINFOHEADER at offset for a 24-bit BI_RGB picture of the given size.
void ExpectInfoHeader(const std::vector<uint8_t>& file, size_t at, int32_t width, int32_t height) {
  EXPECT_EQ(LittleEndian32(file, at), INFO_HEADER_BYTES);
  // Read as signed because a BMP height may be negative, which means rows stored top-down; the
  // cast lets such a file show up as a plain mismatch.
  EXPECT_EQ(static_cast<int32_t>(LittleEndian32(file, at + 4)), width);
  EXPECT_EQ(static_cast<int32_t>(LittleEndian32(file, at + 8)), height) << "positive: bottom-up";
  EXPECT_EQ(LittleEndian16(file, at + 12), 1) << "planes";
  EXPECT_EQ(LittleEndian16(file, at + 14), 24) << "bits per pixel";
  EXPECT_EQ(LittleEndian32(file, at + 16), 0u) << "BI_RGB";
  EXPECT_EQ(LittleEndian32(file, at + 32), 0u) << "no palette";
}

// The banner's pixels after checking every header field a reader relies on.
Rgb8 ReadBanner(const std::vector<uint8_t>& bmp) {
  const uint32_t imageBytes = RowBytes(BANNER_WIDTH, 24) * BANNER_HEIGHT;
  // Too short for the header reads below: report it and return a 0 × 0 picture, which callers can
  // tell by its size.
  if (bmp.size() < FILE_HEADER_BYTES + INFO_HEADER_BYTES) {
    ADD_FAILURE() << "a BMP of " << bmp.size() << " bytes";
    return {};
  }
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(LittleEndian32(bmp, 2), bmp.size()) << "file size field";
  EXPECT_EQ(LittleEndian32(bmp, 6), 0u) << "reserved";
  uint32_t offset = LittleEndian32(bmp, 10);
  EXPECT_EQ(offset, FILE_HEADER_BYTES + INFO_HEADER_BYTES) << "pixels right after the headers";
  ExpectInfoHeader(bmp, FILE_HEADER_BYTES, BANNER_WIDTH, BANNER_HEIGHT);
  uint32_t sizeField = LittleEndian32(bmp, FILE_HEADER_BYTES + 20);
  // For uncompressed pixels the format allows the image size field to be 0, so both forms pass.
  EXPECT_TRUE(sizeField == 0 || sizeField == imageBytes) << "image size field " << sizeField;
  EXPECT_EQ(bmp.size(), offset + imageBytes) << "padded rows, nothing after them";
  // The check above only records a failure and carries on, so the pixels are read only when the
  // size is exact: 54 + 1404 × 233 = 327186 bytes.
  if (bmp.size() != offset + imageBytes) return {};
  return ReadBottomUpRows(bmp, offset, BANNER_WIDTH, BANNER_HEIGHT);
}

struct IconImage {
  Rgb8 colour;
  std::vector<std::vector<bool>> clear;  // AND mask bits, top row first
};

// Checks the directory, its single entry and the image, then splits the image into colour rows and
// mask. The sizes are 64 × 192 = 12288 colour bytes and 64 × 8 = 512 mask bytes, with the header
// 12840 in all. A file of another size gives an icon with an empty mask.
IconImage ReadIcon(const std::vector<uint8_t>& ico) {
  const uint32_t colourBytes = RowBytes(ICON_SIDE, 24) * ICON_SIDE;
  const uint32_t maskBytes = RowBytes(ICON_SIDE, 1) * ICON_SIDE;
  const uint32_t imageBytes = INFO_HEADER_BYTES + colourBytes + maskBytes;
  if (ico.size() < ICON_DIR_BYTES + ICON_ENTRY_BYTES + imageBytes) {
    ADD_FAILURE() << "an ICO of " << ico.size() << " bytes";
    return {};
  }
  EXPECT_EQ(LittleEndian16(ico, 0), 0) << "reserved";
  EXPECT_EQ(LittleEndian16(ico, 2), 1) << "an icon, not a cursor";
  EXPECT_EQ(LittleEndian16(ico, 4), 1) << "one image";
  const size_t entry = ICON_DIR_BYTES;
  EXPECT_EQ(ico[entry], ICON_SIDE);
  EXPECT_EQ(ico[entry + 1], ICON_SIDE);
  EXPECT_EQ(ico[entry + 2], 0) << "no palette";
  EXPECT_EQ(LittleEndian16(ico, entry + 6), 24) << "bits per pixel";
  EXPECT_EQ(LittleEndian32(ico, entry + 8), imageBytes) << "bytes in the image";
  uint32_t offset = LittleEndian32(ico, entry + 12);
  EXPECT_EQ(offset, ICON_DIR_BYTES + ICON_ENTRY_BYTES);
  EXPECT_EQ(ico.size(), offset + imageBytes) << "the image ends the file";
  if (ico.size() != offset + imageBytes) return {};
  // An icon's header counts the colour rows and the mask rows together, so its height is 128 for a
  // 64-pixel icon.
  ExpectInfoHeader(ico, offset, ICON_SIDE, 2 * ICON_SIDE);
  IconImage icon{ReadBottomUpRows(ico, offset + INFO_HEADER_BYTES, ICON_SIDE, ICON_SIDE), {}};
  const size_t mask = offset + INFO_HEADER_BYTES + colourBytes;
  for (int32_t y = 0; y < ICON_SIDE; y++) {
    std::vector<bool> row;
    // Mask rows are bottom-up like the colour rows, so clear[y] and colour row y describe the same
    // line of the icon.
    size_t at = mask + static_cast<size_t>(ICON_SIDE - 1 - y) * RowBytes(ICON_SIDE, 1);
    // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, bit 5. A set bit lets
    // the screen through.
    for (int32_t x = 0; x < ICON_SIDE; x++) row.push_back((ico[at + x / 8] >> (7 - x % 8)) & 1);
    icon.clear.push_back(row);
  }
  return icon;
}

// A file that cannot be opened reads as no bytes, which the picture readers above then report as
// too short.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A song of one 64-row pattern; notes gives (row, channel, note).
XmModule SongWithNotes(const std::vector<std::tuple<int, int, uint8_t>>& notes, uint16_t channels = 4) {
  XmModule m;
  m.channels = channels;
  m.orders = {0};
  std::vector<std::pair<int, XmCell>> cells;
  // Cells are numbered row after row, so channel must stay below channels: with 4 channels, row 2
  // channel 1 is cell 9, while channel 4 would land on the next row.
  for (auto [row, channel, note] : notes) cells.push_back({row * channels + channel, XmCell{note, 0, 0, 0, 0}});
  m.patterns.push_back(MakePattern(64, channels, cells));
  return m;
}

// A rising melody on channel 1 over a drum repeating one note on channel 0.
XmModule MelodySong(int stepSemitones) {
  std::vector<std::tuple<int, int, uint8_t>> notes;
  // Both channels strike on rows 0, 4 .. 28, so they tie on note count and only the number of
  // different pitches sets them apart. The melody runs from 61 to 75 in steps of 2 and to 82 in
  // steps of 3, within the 96 notes.
  for (int i = 0; i < 8; i++) {
    notes.push_back({i * 4, 0, NOTE_C4});
    notes.push_back({i * 4, 1, static_cast<uint8_t>(NOTE_C4 + 12 + i * stepSemitones)});
  }
  return SongWithNotes(notes);
}

struct RunResult {
  int status;         // the exit code; -1 if the program did not exit normally
  std::string error;  // what it wrote on stderr
};

class DrawArtwork : public ScratchFolderTest {
 protected:

  // Runs the program through the shell, hence the quoting of every argument. Its stderr goes to a
  // file that is removed once read, so it cannot turn up later among the outputs.
  RunResult Run(const std::vector<std::string>& args) {
    std::string command = ShellQuoted(BRANTWELL_DRAW_ARTWORK);
    for (const std::string& a : args) command += " " + ShellQuoted(a);
    std::string errorPath = dir + ".stderr";
    command += " 2>" + ShellQuoted(errorPath) + " >/dev/null";
    int raw = std::system(command.c_str());
    std::ifstream in(errorPath);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(errorPath.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
  }

  // Draws the artwork of m as name.bmp and name.ico; the banner's pixels.
  Rgb8 Banner(const std::string& name, const XmModule& m) {
    // The program takes the song, the BMP and the ICO, in that order. Anything on stderr counts as
    // a failure even when the exit code is 0.
    RunResult r = Run({WriteFile(name + ".xm", WriteXm(m)), Path(name + ".bmp"), Path(name + ".ico")});
    EXPECT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.error, "");
    return ReadBanner(ReadBytes(Path(name + ".bmp")));
  }

  // A set, because a directory is listed in no particular order.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
};

// Compares rows top up to but not including bottom. Offsets are worked out from a's width alone,
// so both pictures must have the same size.
bool RowsEqual(const Rgb8& a, const Rgb8& b, int32_t top, int32_t bottom) {
  size_t from = static_cast<size_t>(top) * a.width * 3, to = static_cast<size_t>(bottom) * a.width * 3;
  return std::equal(a.rgb.begin() + from, a.rgb.begin() + to, b.rgb.begin() + from);
}

// The brightest pixel in rows top up to but not including bottom; 0 when there are none.
int BrightestLuma(const Rgb8& p, int32_t top, int32_t bottom) {
  int brightest = 0;
  for (int32_t y = top; y < bottom; y++)
    for (int32_t x = 0; x < p.width; x++) brightest = std::max(brightest, p.Luma(x, y));
  return brightest;
}

TEST_F(DrawArtwork, FilesAreWhatTheResourceCompilerTakes) {
  Banner("melody", MelodySong(2));
  ReadIcon(ReadBytes(Path("melody.ico")));
  EXPECT_EQ(Entries(), (std::set<std::string>{"melody.xm", "melody.bmp", "melody.ico"})) << "no temporary files left";
}

TEST_F(DrawArtwork, NameIsDrawnLightAndCentredInTheUpperHalf) {
  for (const XmModule& song : {MelodySong(2), SongWithNotes({})}) {
    Rgb8 banner = Banner("song", song);
    ASSERT_EQ(banner.width, BANNER_WIDTH);
    // Start values outside the picture on the opposite sides, so the first light pixel sets both;
    // right still at -1 means none was found.
    int32_t left = banner.width, right = -1;
    for (int32_t y = 0; y < banner.height / 2; y++)
      for (int32_t x = 0; x < banner.width; x++)
        if (banner.Light(x, y)) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, 0) << "no light pixels in the upper half";
    EXPECT_GT(right - left, banner.width * 2 / 5) << "the name spans the middle";
    // left + right + 1 is twice the name's centre: columns 100..367 give 468, exactly the width. A
    // difference of 2 is the centre one pixel off.
    EXPECT_LE(std::abs((left + right + 1) - banner.width), 2) << "centred: " << left << ".." << right;
    EXPECT_LT(BrightestLuma(banner, 0, CUT_ROWS), SKY_LUMA_MAX) << "nothing drawn in the rows cut off above";
    EXPECT_LT(BrightestLuma(banner, banner.height - CUT_ROWS, banner.height), SKY_LUMA_MAX)
        << "nothing drawn in the rows cut off below";
  }
}

TEST_F(DrawArtwork, MotifShowsTheMelodyAndASilentSongGetsTheSkyAlone) {
  Rgb8 rising = Banner("rising", MelodySong(2));
  Rgb8 steeper = Banner("steeper", MelodySong(3));
  Rgb8 silent = Banner("silent", SongWithNotes({}));
  ASSERT_EQ(silent.height, BANNER_HEIGHT);
  // Rows 0..57 may differ in nothing, while rows 116..232 hold the motif; the rows between are
  // left unchecked.
  int32_t quarter = BANNER_HEIGHT / 4, half = BANNER_HEIGHT / 2;
  EXPECT_TRUE(RowsEqual(rising, silent, 0, quarter)) << "the same name above any motif";
  EXPECT_TRUE(RowsEqual(rising, steeper, 0, quarter));
  EXPECT_FALSE(RowsEqual(rising, steeper, half, BANNER_HEIGHT)) << "another melody, another roll";
  EXPECT_LT(BrightestLuma(silent, half, BANNER_HEIGHT), SKY_LUMA_MAX) << "no notes, no bars";
  EXPECT_GT(BrightestLuma(rising, half, BANNER_HEIGHT), SKY_LUMA_MAX) << "bars lighter than the sky";
}

TEST_F(DrawArtwork, IconTileIsOpaqueAndItsCornersShowTheScreen) {
  Banner("melody", MelodySong(2));
  IconImage icon = ReadIcon(ReadBytes(Path("melody.ico")));
  ASSERT_EQ(icon.clear.size(), static_cast<size_t>(ICON_SIDE));
  const int32_t last = ICON_SIDE - 1;
  for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
    EXPECT_TRUE(icon.clear[y][x]) << "corner " << x << "," << y;
  int opaque = 0;
  for (int32_t y = 0; y < ICON_SIDE; y++) {
    for (int32_t x = 0; x < ICON_SIDE; x++) {
      const uint8_t* p = icon.colour.At(x, y);
      // Where the mask lets the screen through, Windows XORs the colour onto it.
      if (icon.clear[y][x]) {
        EXPECT_EQ(p[0] | p[1] | p[2], 0) << "transparent pixel not black at " << x << "," << y;
      }
      opaque += !icon.clear[y][x];
    }
  }
  // Without this an icon that is clear in the middle would be noticed only by the count below.
  EXPECT_TRUE(!icon.clear[ICON_SIDE / 2][ICON_SIDE / 2]);
  // More than 3686 of the 4096 pixels must be opaque, which leaves room for the clear corners but
  // not for a wide margin.
  EXPECT_GT(opaque, ICON_SIDE * ICON_SIDE * 9 / 10) << "a tile with rounded corners";
  int light = 0;
  for (int32_t y = 0; y < ICON_SIDE; y++)
    for (int32_t x = 0; x < ICON_SIDE; x++) light += icon.colour.Light(x, y);
  EXPECT_GT(light, ICON_SIDE * ICON_SIDE / 10) << "a light mark on the dark tile";
}

TEST_F(DrawArtwork, SameBytesOnEveryRun) {
  std::string song = WriteFile("song.xm", WriteXm(MelodySong(2)));
  // The exit codes are asserted first because two missing files would both read as empty and
  // compare equal.
  ASSERT_EQ(Run({song, Path("a.bmp"), Path("a.ico")}).status, 0);
  ASSERT_EQ(Run({song, Path("b.bmp"), Path("b.ico")}).status, 0);
  EXPECT_EQ(ReadBytes(Path("a.bmp")), ReadBytes(Path("b.bmp")));
  EXPECT_EQ(ReadBytes(Path("a.ico")), ReadBytes(Path("b.ico")));
}

TEST_F(DrawArtwork, SongThatCannotBeLoadedGivesOneLineAndNoFiles) {
  std::vector<uint8_t> module = WriteXm(MelodySong(2));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Three ways to fail: no bytes, bytes that are no module, and a real module cut at 60 bytes,
  // where the XM header's text and version end and its size field would begin.
  const Case cases[] = {
      {"empty.xm", {}},
      {"text.xm", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g', '\n'}},
      {"cut.xm", std::vector<uint8_t>(module.begin(), module.begin() + 60)},
  };
  for (const Case& c : cases) {
    std::string song = WriteFile(c.name, c.bytes);
    RunResult r = Run({song, Path("out.bmp"), Path("out.ico")});
    EXPECT_EQ(r.status, 1) << c.name;
    // The message must name the song by the path given, and the newline count holds it to a single
    // line.
    EXPECT_NE(r.error.find(song), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(std::count(r.error.begin(), r.error.end(), '\n'), 1) << c.name << ": " << r.error;
    EXPECT_FALSE(fs::exists(Path("out.bmp")) || fs::exists(Path("out.ico"))) << c.name;
  }
  RunResult missing = Run({Path("missing.xm"), Path("out.bmp"), Path("out.ico")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.error.find("missing.xm"), std::string::npos) << missing.error;
  EXPECT_EQ(std::count(missing.error.begin(), missing.error.end(), '\n'), 1) << missing.error;
}

TEST_F(DrawArtwork, UsageAndUnwritableOutput) {
  // Wrong usage exits with 2, a song or output that fails with 1, so a build can tell them apart.
  RunResult usage = Run({"only-one-argument.xm"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.error.find("usage"), std::string::npos) << usage.error;
  std::string song = WriteFile("song.xm", WriteXm(MelodySong(2)));
  RunResult r = Run({song, Path("no-such-folder/banner.bmp"), Path("icon.ico")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find("no-such-folder/banner.bmp"), std::string::npos) << r.error;
}

// The phrase found in a song built in code.
Phrase PhraseOf(const XmModule& m) {
  // The module goes through the XM writer and the loader, so the finder sees the records a real
  // song would give it. A failed load is recorded and comes back as channel -1, the same as no
  // phrase.
  Song song(LoadFromImage(WriteXm(m)));
  EXPECT_NE(song, nullptr);
  return song == nullptr ? Phrase{-1, 0, {}} : FindMelodyPhrase(song.get());
}

struct ChannelCase {
  const char* name;
  std::vector<std::tuple<int, int, uint8_t>> notes;  // row, channel, note
  int32_t melody;
};

TEST(MelodyPhrase, ChannelWithTheMostDifferentNotesThenMostNotesThenLowest) {
  const uint8_t c = NOTE_C4, d = NOTE_C4 + 2, e = NOTE_C4 + 4;
  // Each case lets one rule decide. In the last, counting key-offs would give channel 0 two
  // different values and the win; without them each channel has one pitch, and channel 1 wins by
  // two notes to one.
  const ChannelCase cases[] = {
      {"a drum repeating one note loses to a tune",
       {{0, 0, c}, {1, 0, c}, {2, 0, c}, {3, 0, c}, {4, 0, c}, {0, 2, c}, {2, 2, d}, {4, 2, e}}, 2},
      {"of two pitches each, more notes win", {{0, 1, c}, {4, 1, d}, {0, 3, c}, {2, 3, d}, {4, 3, c}}, 3},
      {"a full tie goes to the lower channel", {{0, 3, c}, {2, 3, d}, {0, 1, d}, {2, 1, c}}, 1},
      {"key-offs are no notes", {{0, 0, c}, {1, 0, KEY_OFF}, {2, 0, KEY_OFF}, {0, 1, c}, {2, 1, c}}, 1},
  };
  for (const ChannelCase& k : cases) EXPECT_EQ(PhraseOf(SongWithNotes(k.notes)).channel, k.melody) << k.name;
}

TEST(MelodyPhrase, NotesLastUntilTheNextEventAtMostTheHoldLimit) {
  const uint8_t c = NOTE_C4, g = NOTE_C4 + 7;
  // Counted from the first note, rows 3, 5, 9 and 10 become 0, 2, 6 and 7. The key-off ends a note
  // but is not listed itself, hence three notes.
  Phrase phrase = PhraseOf(SongWithNotes({{3, 0, c}, {5, 0, g}, {9, 0, KEY_OFF}, {10, 0, c}}));
  ASSERT_EQ(phrase.channel, 0);
  ASSERT_EQ(phrase.notes.size(), 3u);
  // 7 + MAX_NOTE_ROWS: no event follows the last note, so only the limit ends it, and the phrase
  // is as long as that note lasts.
  const int32_t heldEnd = 10 - 3 + MAX_NOTE_ROWS;  // the last note, from the phrase's first row
  EXPECT_EQ(phrase.notes[0].row, 0) << "the phrase starts at the first note";
  EXPECT_EQ(phrase.notes[0].length, 2) << "ended by the next note";
  EXPECT_EQ(phrase.notes[1].note, g);
  EXPECT_EQ(phrase.notes[1].length, 4) << "ended by the key-off";
  EXPECT_EQ(phrase.notes[2].row + phrase.notes[2].length, heldEnd) << "held, then cut at the limit";
  EXPECT_EQ(phrase.rows, heldEnd);
}

TEST(MelodyPhrase, RunsOnThroughTheOrderTableAndStopsAtThePhraseLength) {
  XmModule m;
  m.channels = 2;
  m.orders = {0, 1, 1, 1};
  m.patterns.push_back(MakePattern(16, 2));  // silent: the phrase starts in the next one
  std::vector<std::pair<int, XmCell>> cells;
  // row × 2 + 1 is channel 1 of two. Eight notes on the even rows, each two semitones above the
  // one before.
  for (int row = 0; row < 16; row += 2)
    cells.push_back({row * 2 + 1, XmCell{static_cast<uint8_t>(NOTE_C4 + row), 0, 0, 0, 0}});
  m.patterns.push_back(MakePattern(16, 2, cells));
  Phrase phrase = PhraseOf(m);
  EXPECT_EQ(phrase.channel, 1);
  ASSERT_EQ(phrase.notes.size(), static_cast<size_t>(PHRASE_NOTES)) << "8 notes in each of three orders";
  for (size_t i = 0; i < phrase.notes.size(); i++) {
    // Rows run on across pattern ends: note 8 opens the second playing of pattern 1 at row 16, and
    // its pitch starts over at C-4. The 16 silent rows before the first note are not counted.
    EXPECT_EQ(phrase.notes[i].row, static_cast<int32_t>(2 * i)) << i;
    EXPECT_EQ(phrase.notes[i].note, NOTE_C4 + 2 * (i % 8)) << i;
  }
}

TEST(MelodyPhrase, SongsWithoutNotesHaveNoPhrase) {
  XmModule keyOffsOnly = SongWithNotes({{0, 0, KEY_OFF}, {8, 1, KEY_OFF}});
  XmModule emptyOrders = SongWithNotes({{0, 0, NOTE_C4}});
  // The pattern still has a note, but no order plays it, so it must not make a phrase. The loader
  // may also turn such a song down, and either outcome passes.
  emptyOrders.orders = {};
  struct Case {
    const char* name;
    XmModule song;
    bool mayBeRefused;
  };
  const Case cases[] = {{"empty cells", SongWithNotes({}), false},
                        {"key-offs only", keyOffsOnly, false},
                        {"no order positions", emptyOrders, true}};
  for (const Case& c : cases) {
    Song song(LoadFromImage(WriteXm(c.song)));
    if (song == nullptr) {
      EXPECT_TRUE(c.mayBeRefused) << c.name;
      continue;
    }
    Phrase phrase = FindMelodyPhrase(song.get());
    EXPECT_EQ(phrase.channel, -1) << c.name;
    EXPECT_TRUE(phrase.notes.empty()) << c.name;
    EXPECT_EQ(phrase.rows, 0) << c.name;
  }
}

}  // namespace
