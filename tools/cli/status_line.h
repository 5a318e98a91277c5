// A line kept up to date in place on a terminal: brantwell-play's status and
// brantwell-render's progress. Each drawing is fitted anew to the
// terminal's width, so that the line never wraps, and covers the one before
// with nothing of a longer one left; a change of the width is seen at the
// next drawing. Fitting shortens the fields first, then leaves them out one
// by one in a fixed order.
#pragma once

#include <cstdio>

constexpr int LINE_TEXT_BYTES = 512;
constexpr int UNKNOWN_WIDTH_COLUMNS = 80;  // a terminal that does not say its width

// One field of a line, in a full and a brief spelling (empty or null: left
// out). drop ranks the fields left out once all brief is still too long:
// those of rank 1 first, then 2, and so on; 0 is never left out. A glued
// field follows the one before it without a separator.
struct LineField {
  const char* full;
  const char* brief;
  int drop;
  bool glued;
};

// The fields in at most columns characters, the first of: all full joined
// by separator; all full joined by single spaces; all brief so joined;
// brief with the fields of rank 1 left out, then those up to rank 2, and so
// on; the last of these cut to the width.
void FitFields(const LineField* fields, int count, const char* separator, int columns, char* line, int size);

// The characters a UTF-8 text takes (one a code point).
int TextColumns(const char* text);

// The characters a line may take on the stream's terminal: one less than
// its width, since a character in the last column makes some terminals
// wrap; the same of 80 when the width is unknown.
int LineColumns(FILE* stream);

// The line on the terminal of stream: how much of it is drawn.
struct StatusLine {
  FILE* stream;
  int drawn;  // characters the line shows now
};

// Draws text (fitted to columns) from the line's first column, and blanks
// what is left of the line before: an erase to the line's end on Linux
// (spaces on a dumb terminal), spaces on Windows.
void DrawLine(StatusLine* line, const char* text, int columns);
// Blanks the line, leaving the cursor at its start.
void ClearLine(StatusLine* line, int columns);
// Ends the line: what it shows stays, and what follows begins below.
void EndLine(StatusLine* line);

// Prints text as lines of at most columns characters, broken at its spaces
// (a word longer than that on a line of its own); as it is when columns is 0.
void PrintFolded(FILE* stream, const char* text, int columns);
