// draw_artwork SONG.xm BANNER.bmp ICON.ico: draws the program's banner and
// icon. The banner is the name in our own pixel letters over a night-blue
// to teal sky, with the opening phrase of the song's melody as a small
// glowing piano roll; the icon is a bold B beside three rising note bars.
// Integer arithmetic throughout, so every run writes the same bytes.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "player/song_load.h"
#include "player/song_sources.h"
#include "tools/makers/melody_phrase.h"
#include "tools/makers/picture.h"
#include "tools/makers/pixel_font.h"
#include "tools/cli/wav_file.h"

namespace {

const char* const USAGE = "usage: draw_artwork SONG.xm BANNER.bmp ICON.ico";
const char* const NAME = "Brantwell";
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

struct Box {
  int32_t left, top, width, height;
};

constexpr int32_t BANNER_WIDTH = 468;
constexpr int32_t BANNER_HEIGHT = 233;
constexpr int32_t TITLE_SCALE = 6;  // pixels a side of one font cell
constexpr int32_t TITLE_TOP = 36;
// The roll keeps clear of the rows the dialog's picture control cuts off.
constexpr Box ROLL = {58, 122, 352, 80};
constexpr int32_t ROLL_BEAT_ROWS = 4;
constexpr int32_t ROLL_BAR_ROWS = 16;
constexpr int32_t ROLL_MIN_BEAT_PIXELS = 16;  // closer beats get no lines of their own
constexpr int32_t ROLL_MAX_STEP = 6;   // pixels between semitones
constexpr int32_t ROLL_MIN_STEP = 2;
constexpr int32_t NOTE_THICKNESS = 5;
constexpr int32_t NOTE_GAP = 2;        // pixels between a note's end and the next
constexpr int32_t STAR_COUNT = 70;
constexpr int32_t STAR_FIELD_TOP = 8;
constexpr int32_t STAR_FIELD_BOTTOM = 112;
constexpr uint32_t STAR_SEED = 0x42726E74;

constexpr int32_t ICON_SIDE = 64;
constexpr int32_t ICON_CORNER = 12;
constexpr int32_t ICON_RIM = 2;
constexpr int32_t ICON_MARK_SCALE = 5;
constexpr int32_t ICON_MARK_LEFT = 7;  // the B's top-left corner
constexpr int32_t ICON_MARK_TOP = 12;
constexpr int32_t ICON_BAR_WIDTH = 12;
constexpr int32_t ICON_BAR_THICKNESS = 6;
// Three notes rising left to right: their left edges and tops.
constexpr int32_t ICON_BAR_LEFTS[] = {40, 44, 48};
constexpr int32_t ICON_BAR_TOPS[] = {44, 31, 18};

// Fractions of full as numbers of 1/COVER_FULL.
constexpr int32_t Percent(int32_t p) { return COVER_FULL / 100 * p; }

void DrawGlyph(Mask* mask, const Glyph& glyph, int32_t left, int32_t top, int32_t scale) {
  for (int row = 0; row < GLYPH_ROWS; row++)
    for (int column = 0; column < glyph.columns; column++)
      if (GlyphCellLit(glyph, column, row))
        FillRect(mask, left + column * scale, top + row * scale, left + (column + 1) * scale,
                 top + (row + 1) * scale);
}

// Lights the cells of text at scale with its top-left corner at (left, top).
void DrawText(Mask* mask, const char* text, int32_t left, int32_t top, int32_t scale) {
  for (const char* at = text; *at != '\0'; at++) {
    const Glyph* glyph = FindGlyph(*at);
    if (glyph == nullptr) continue;
    DrawGlyph(mask, *glyph, left, top, scale);
    left += (glyph->columns + GLYPH_SPACING) * scale;
  }
}

// A layer of the picture's size shading from top to bottom over rows
// [top, bottom) and flat outside them.
Picture ShadeLayer(int32_t width, int32_t height, Colour upper, Colour lower, int32_t top, int32_t bottom) {
  Picture layer = MakePicture(width, height);
  for (int32_t y = 0; y < height; y++) {
    int32_t part = std::clamp(y - top, 0, bottom - top);
    std::fill_n(layer.pixels.begin() + static_cast<size_t>(y) * width, width, Mix(upper, lower, part, bottom - top));
  }
  return layer;
}

void PaintSky(Picture* banner) {
  const Colour sky[] = {Rgb(0x060B1E), Rgb(0x0A1A3A), Rgb(0x0C3553), Rgb(0x0E5860), Rgb(0x127068)};
  FillVerticalGradient(banner, sky, sizeof sky / sizeof sky[0]);
  Mask haze = MakeMask(banner->width, banner->height);
  FillRadial(&haze, banner->width / 2, TITLE_TOP + GLYPH_ROWS * TITLE_SCALE / 2, 260, 110);
  AddLight(banner, haze, Rgb(0x1E4E7A), Percent(55));
}

// A small generator of our own for the stars' places: the same every run.
uint32_t NextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

void PaintStars(Picture* banner, const Box& keepClear) {
  Mask stars = MakeMask(banner->width, banner->height);
  uint32_t state = STAR_SEED;
  for (int i = 0; i < STAR_COUNT; i++) {
    int32_t x = static_cast<int32_t>(NextRandom(&state) % static_cast<uint32_t>(banner->width));
    int32_t y = STAR_FIELD_TOP + static_cast<int32_t>(NextRandom(&state) % (STAR_FIELD_BOTTOM - STAR_FIELD_TOP));
    int32_t brightness = Percent(25) + static_cast<int32_t>(NextRandom(&state) % Percent(60));
    bool clear = x >= keepClear.left && x < keepClear.left + keepClear.width && y >= keepClear.top &&
                 y < keepClear.top + keepClear.height;
    if (clear) continue;
    stars.cover[static_cast<size_t>(y) * banner->width + x] = brightness;
  }
  AddLight(banner, Blurred(stars, 1, 1), Rgb(0xBFD8FF), Percent(100));
  AddLight(banner, stars, Rgb(0xBFD8FF), Percent(70));
}

Box TitleBox() {
  int32_t width = TextColumns(NAME) * TITLE_SCALE;
  return {(BANNER_WIDTH - width) / 2, TITLE_TOP, width, GLYPH_ROWS * TITLE_SCALE};
}

void PaintTitle(Picture* banner, const Box& title) {
  Mask letters = MakeMask(banner->width, banner->height);
  DrawText(&letters, NAME, title.left, title.top, TITLE_SCALE);
  AddLight(banner, Blurred(letters, 14, 3), Rgb(0x2C7FB8), Percent(90));
  AddLight(banner, Blurred(letters, 4, 3), Rgb(0x56C8E8), Percent(60));
  Picture face = ShadeLayer(banner->width, banner->height, Rgb(0xF4FAFF), Rgb(0x9EE6E2), title.top,
                            title.top + title.height);
  Composite(banner, face, letters, COVER_FULL);
}

// x of the start of row in the roll that shows rows rows.
int32_t RollX(int32_t row, int32_t rows) { return ROLL.left + row * ROLL.width / rows; }

// Faint lines at every beat, or at every bar where beats would crowd.
void PaintRollGrid(Picture* banner, int32_t rows) {
  Mask lines = MakeMask(banner->width, banner->height), bars = MakeMask(banner->width, banner->height);
  int32_t every = rows * ROLL_MIN_BEAT_PIXELS > ROLL.width * ROLL_BEAT_ROWS ? ROLL_BAR_ROWS : ROLL_BEAT_ROWS;
  for (int32_t row = 0; row <= rows; row += every) {
    int32_t x = std::min(RollX(row, rows), ROLL.left + ROLL.width - 1);
    FillRect(row % ROLL_BAR_ROWS == 0 ? &bars : &lines, x, ROLL.top, x + 1, ROLL.top + ROLL.height);
  }
  AddLight(banner, lines, Rgb(0x6FD6D0), Percent(6));
  AddLight(banner, bars, Rgb(0x6FD6D0), Percent(12));
}

void PaintRoll(Picture* banner, const Phrase& phrase) {
  if (phrase.notes.empty()) return;
  int32_t rows = std::max((phrase.rows + ROLL_BAR_ROWS - 1) / ROLL_BAR_ROWS * ROLL_BAR_ROWS, ROLL_BAR_ROWS);
  auto byNote = [](const PhraseNote& a, const PhraseNote& b) { return a.note < b.note; };
  int32_t lowest = std::min_element(phrase.notes.begin(), phrase.notes.end(), byNote)->note;
  int32_t highest = std::max_element(phrase.notes.begin(), phrase.notes.end(), byNote)->note;
  int32_t span = highest - lowest;
  int32_t step = std::clamp((ROLL.height - NOTE_THICKNESS) / std::max(span, 1), ROLL_MIN_STEP, ROLL_MAX_STEP);
  int32_t bottom = ROLL.top + (ROLL.height + span * step + NOTE_THICKNESS) / 2;  // centred
  PaintRollGrid(banner, rows);
  Mask notes = MakeMask(banner->width, banner->height), attacks = MakeMask(banner->width, banner->height);
  for (const PhraseNote& note : phrase.notes) {
    int32_t y = bottom - (note.note - lowest) * step - NOTE_THICKNESS;
    int32_t x0 = RollX(note.row, rows), x1 = RollX(note.row + note.length, rows) - NOTE_GAP;
    FillRoundedRect(&notes, x0, y, std::max(x1, x0 + NOTE_THICKNESS), y + NOTE_THICKNESS, NOTE_THICKNESS / 2);
    FillRoundedRect(&attacks, x0, y, x0 + NOTE_THICKNESS, y + NOTE_THICKNESS, NOTE_THICKNESS / 2);
  }
  AddLight(banner, Blurred(notes, 9, 3), Rgb(0x2FC8B8), Percent(100));
  AddLight(banner, Blurred(notes, 2, 2), Rgb(0x5FE0D0), Percent(70));
  Picture face = ShadeLayer(banner->width, banner->height, Rgb(0xC8FFF2), Rgb(0x5CC4DC), ROLL.top,
                            ROLL.top + ROLL.height);
  Composite(banner, face, notes, Percent(90));
  AddLight(banner, Blurred(attacks, 1, 2), Rgb(0xFFFFFF), Percent(40));
}

Picture DrawBanner(const Phrase& phrase) {
  Picture banner = MakePicture(BANNER_WIDTH, BANNER_HEIGHT);
  Box title = TitleBox();
  PaintSky(&banner);
  PaintStars(&banner, {title.left - 12, title.top - 12, title.width + 24, title.height + 24});
  PaintTitle(&banner, title);
  PaintRoll(&banner, phrase);
  return banner;
}

// The icon's picture and the cover of its tile, which is what is opaque.
struct Icon {
  Picture picture;
  Mask tile;
};

Icon DrawIcon() {
  Icon icon{MakePicture(ICON_SIDE, ICON_SIDE), MakeMask(ICON_SIDE, ICON_SIDE)};
  FillRoundedRect(&icon.tile, 0, 0, ICON_SIDE, ICON_SIDE, ICON_CORNER);
  const Colour tile[] = {Rgb(0x0A1838), Rgb(0x0C3A58), Rgb(0x11706A)};
  FillVerticalGradient(&icon.picture, tile, sizeof tile / sizeof tile[0]);
  Mask rim = MakeMask(ICON_SIDE, ICON_SIDE), inner = MakeMask(ICON_SIDE, ICON_SIDE);
  FillRoundedRect(&inner, ICON_RIM, ICON_RIM, ICON_SIDE - ICON_RIM, ICON_SIDE - ICON_RIM, ICON_CORNER - ICON_RIM);
  for (size_t i = 0; i < rim.cover.size(); i++) rim.cover[i] = COVER_FULL - inner.cover[i];
  AddLight(&icon.picture, rim, Rgb(0x3FA8B0), Percent(70));

  Mask mark = MakeMask(ICON_SIDE, ICON_SIDE);
  DrawGlyph(&mark, BoldCapitalB(), ICON_MARK_LEFT, ICON_MARK_TOP, ICON_MARK_SCALE);
  Mask bars = MakeMask(ICON_SIDE, ICON_SIDE);
  for (size_t i = 0; i < std::size(ICON_BAR_LEFTS); i++)
    FillRoundedRect(&bars, ICON_BAR_LEFTS[i], ICON_BAR_TOPS[i], ICON_BAR_LEFTS[i] + ICON_BAR_WIDTH,
                    ICON_BAR_TOPS[i] + ICON_BAR_THICKNESS, ICON_BAR_THICKNESS / 2);
  AddLight(&icon.picture, Blurred(mark, 3, 2), Rgb(0x56C8E8), Percent(70));
  AddLight(&icon.picture, Blurred(bars, 2, 2), Rgb(0x5FE0D0), Percent(70));
  Picture face = ShadeLayer(ICON_SIDE, ICON_SIDE, Rgb(0xFFFFFF), Rgb(0xA8ECE6), ICON_MARK_TOP,
                            ICON_MARK_TOP + GLYPH_ROWS * ICON_MARK_SCALE);
  Composite(&icon.picture, face, mark, COVER_FULL);
  Picture notes = ShadeLayer(ICON_SIDE, ICON_SIDE, Rgb(0xD8FFF6), Rgb(0x6CCFE0), ICON_BAR_TOPS[2],
                             ICON_BAR_TOPS[0] + ICON_BAR_THICKNESS);
  Composite(&icon.picture, notes, bars, COVER_FULL);
  return icon;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  StagedFile file;
  if (!StagedOpen(&file, path)) return false;
  StagedWrite(&file, bytes.data(), bytes.size());
  return StagedCommit(&file);
}

bool CanOpen(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "%s\n", USAGE);
    return EXIT_USAGE;
  }
  if (!CanOpen(argv[1])) {
    std::fprintf(stderr, "draw_artwork: %s: cannot be opened\n", argv[1]);
    return EXIT_FAILED;
  }
  SetupSource(0, MUSIC_FROM_FILE);
  SongRecord* song = LoadSong(argv[1]);
  if (song == nullptr) {
    std::fprintf(stderr, "draw_artwork: %s: not an XM module that can be loaded\n", argv[1]);
    return EXIT_FAILED;
  }
  Phrase phrase = FindMelodyPhrase(song);
  ReleaseSong(song);
  Icon icon = DrawIcon();
  for (auto [path, bytes] : {std::pair{argv[2], EncodeBmp(DrawBanner(phrase))},
                             std::pair{argv[3], EncodeIco(icon.picture, icon.tile)}}) {
    if (!WriteFile(path, bytes)) {
      std::fprintf(stderr, "draw_artwork: %s: cannot be written\n", path);
      return EXIT_FAILED;
    }
  }
  return 0;
}
