#include "tools/cli/status_line.h"

#include <cstdlib>
#include <cstring>

#include "tools/cli/console.h"

namespace {

constexpr const char* SINGLE_SPACE = " ";
constexpr const char* ERASE_TO_END = "\033[K";  // VT100's erase in line, from the cursor on

// Whether the terminal erases the rest of a line when asked: on Linux every
// terminal but a dumb one. It reaches the last column too, which a line
// never writes: after a terminal grows narrower, the old line's character
// there would stay. The Windows console is given spaces.
bool ErasesByEscape() {
#ifdef _WIN32
  return false;
#else
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
#endif
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Appends text to line (of length *length, size bytes), cut where it is full.
void Append(char* line, int size, int* length, const char* text) {
  int room = size - 1 - *length;
  int n = static_cast<int>(std::strlen(text));
  if (n > room) n = room;
  std::memcpy(line + *length, text, static_cast<size_t>(n));
  *length += n;
  line[*length] = '\0';
}

// The fields joined: brief or full, leaving out those ranked up to dropped.
void Join(const LineField* fields, int count, bool brief, int dropped, const char* separator, char* line, int size) {
  int length = 0;
  line[0] = '\0';
  for (int k = 0; k < count; k++) {
    const LineField& field = fields[k];
    const char* text = brief ? field.brief : field.full;
    if (text == nullptr || text[0] == '\0' || (field.drop > 0 && field.drop <= dropped)) continue;
    if (length > 0 && !field.glued) Append(line, size, &length, separator);
    Append(line, size, &length, text);
  }
}

// Cuts the text after columns characters.
void CutTo(char* text, int columns) {
  int shown = 0;
  for (char* at = text; *at != '\0'; at++) {
    if (IsContinuationByte(*at)) continue;
    if (shown == columns) {
      *at = '\0';
      return;
    }
    shown++;
  }
}

// Blanks the rest of the line from the cursor: up to drawn characters are
// there, count of them after the cursor's place.
void EraseRest(FILE* stream, int count) {
  if (ErasesByEscape()) {
    std::fputs(ERASE_TO_END, stream);
    return;
  }
  for (int k = 0; k < count; k++) std::fputc(' ', stream);
}

}  // namespace

int TextColumns(const char* text) {
  int shown = 0;
  for (const char* at = text; *at != '\0'; at++) shown += IsContinuationByte(*at) ? 0 : 1;
  return shown;
}

void FitFields(const LineField* fields, int count, const char* separator, int columns, char* line, int size) {
  Join(fields, count, false, 0, separator, line, size);
  if (TextColumns(line) <= columns) return;
  Join(fields, count, false, 0, SINGLE_SPACE, line, size);
  if (TextColumns(line) <= columns) return;
  int highest = 0;
  for (int k = 0; k < count; k++) highest = fields[k].drop > highest ? fields[k].drop : highest;
  for (int dropped = 0; dropped <= highest; dropped++) {
    Join(fields, count, true, dropped, SINGLE_SPACE, line, size);
    if (TextColumns(line) <= columns) return;
  }
  CutTo(line, columns);
}

int LineColumns(FILE* stream) {
  int width = stream == stderr ? StandardErrorColumns() : StandardOutputColumns();
  if (width <= 0) width = UNKNOWN_WIDTH_COLUMNS;
  return width - 1;
}

void DrawLine(StatusLine* line, const char* text, int columns) {
  char fitted[LINE_TEXT_BYTES];
  std::snprintf(fitted, sizeof fitted, "%s", text);
  CutTo(fitted, columns);
  int shown = TextColumns(fitted);
  int left = line->drawn < columns ? line->drawn : columns;  // a narrower terminal cut the rest off
  std::fputc('\r', line->stream);
  std::fputs(fitted, line->stream);
  EraseRest(line->stream, left - shown);
  std::fflush(line->stream);
  line->drawn = shown;
}

void ClearLine(StatusLine* line, int columns) {
  if (line->drawn == 0) return;
  std::fputc('\r', line->stream);
  EraseRest(line->stream, line->drawn < columns ? line->drawn : columns);
  std::fputc('\r', line->stream);
  std::fflush(line->stream);
  line->drawn = 0;
}

void EndLine(StatusLine* line) {
  if (line->drawn == 0) return;
  std::fputc('\n', line->stream);
  std::fflush(line->stream);
  line->drawn = 0;
}

void PrintFolded(FILE* stream, const char* text, int columns) {
  if (columns <= 0) {
    std::fputs(text, stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    return;
  }
  int used = 0;  // characters on the line being printed
  for (const char* at = text; *at != '\0';) {
    while (*at == ' ') at++;
    const char* end = at;
    int length = 0;
    for (; *end != '\0' && *end != ' '; end++) length += IsContinuationByte(*end) ? 0 : 1;
    if (end == at) break;
    if (used > 0 && used + 1 + length > columns) {
      std::fputc('\n', stream);
      used = 0;
    }
    if (used > 0) std::fputc(' ', stream);
    std::fwrite(at, 1, static_cast<size_t>(end - at), stream);
    used += (used > 0 ? 1 : 0) + length;
    at = end;
  }
  std::fputc('\n', stream);
  std::fflush(stream);
}
