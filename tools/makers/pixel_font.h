// A small bitmap font of our own for the program's artwork: the letters of
// the program's name on a grid of GLYPH_ROWS rows (capitals and ascenders
// fill all of them, the lower case its last six), and a bold capital B for
// the icon's mark.
#pragma once

#include <cstdint>

constexpr int GLYPH_ROWS = 8;
constexpr int MAX_GLYPH_COLUMNS = 8;
constexpr int GLYPH_SPACING = 1;  // empty columns between two letters

struct Glyph {
  char letter;
  int columns;
  const char* rows[GLYPH_ROWS];  // '#' for a lit cell, '.' for an empty one
};

// The glyph of letter in the regular face; null for a letter it lacks.
const Glyph* FindGlyph(char letter);

// The bold B of the icon.
const Glyph& BoldCapitalB();

// Columns the text spans in font cells, spacing included; -1 when the face
// lacks one of its letters.
int TextColumns(const char* text);

// Whether the cell at (column, row) of glyph is lit; false outside it.
bool GlyphCellLit(const Glyph& glyph, int column, int row);
