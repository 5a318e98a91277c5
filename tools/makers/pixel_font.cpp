/*
 * Holds letter shapes as rows of text and answers questions about them. A caller measures a word
 * with TextColumns, fetches each glyph and asks GlyphCellLit about its cells. The glyphs are
 * static, so pointers and references to them stay valid throughout the run.
 */
#include "tools/makers/pixel_font.h"

// Drawn for this program on the 8-row grid, one-cell strokes.
static const Glyph regularFace[] = {
    {'B', 5, {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "#...#", "####."}},
    {'r', 4, {"....", "....", "#.##", "##..", "#...", "#...", "#...", "#..."}},
    {'a', 5, {".....", ".....", ".###.", "....#", ".####", "#...#", "#..##", ".##.#"}},
    {'n', 5, {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", "#...#"}},
    {'t', 4, {".#..", ".#..", "####", ".#..", ".#..", ".#..", ".#..", "..##"}},
    {'w', 5, {".....", ".....", "#...#", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'e', 5, {".....", ".....", ".###.", "#...#", "#####", "#....", "#...#", ".###."}},
    {'l', 2, {"#.", "#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
};

// Two-cell strokes, so that the mark still reads when the icon is shrunk
// to a quarter of its size.
static const Glyph boldB = {
    'B', 6, {"#####.", "##..##", "##..##", "#####.", "##..##", "##..##", "##..##", "#####."}};

// Case counts: 'B' is in the table and 'b' is not.
const Glyph* FindGlyph(char letter) {
  for (const Glyph& glyph : regularFace)
    if (glyph.letter == letter) return &glyph;
  return nullptr;
}

const Glyph& BoldCapitalB() { return boldB; }

int TextColumns(const char* text) {
  int columns = 0;
  for (const char* at = text; *at != '\0'; at++) {
    const Glyph* glyph = FindGlyph(*at);
    if (glyph == nullptr) return -1;
    // Spacing goes before each letter but the first, so "ran" spans 4 + 1 + 5 + 1 + 5 = 16 columns
    // and empty text 0.
    columns += (at == text ? 0 : GLYPH_SPACING) + glyph->columns;
  }
  return columns;
}

bool GlyphCellLit(const Glyph& glyph, int column, int row) {
  // Tested before the row string is read, so callers may probe neighbours beyond the edges.
  if (column < 0 || column >= glyph.columns || row < 0 || row >= GLYPH_ROWS) return false;
  return glyph.rows[row][column] == '#';
}
