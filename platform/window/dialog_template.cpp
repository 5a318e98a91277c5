// The extended dialog template: a header (version, signature, help id, styles,
// control count, position and size), the menu, class and caption fields, the
// font when the style asks for one, then each control on a 4-byte boundary
// (help id, styles, position, size, id, class, title, extra bytes). Texts are
// UTF-16, name-or-number fields start with 0xFFFF when they hold a number.
#include "platform/window/dialog_template.h"

#include <cstring>

namespace {

constexpr uint16_t TEMPLATE_VERSION = 1;
constexpr uint16_t NUMBER_MARK = 0xFFFF;
constexpr size_t ALPHABET_LETTERS = 52;

// Reads little-endian fields from a buffer of known size; a read past the end
// gives 0 and marks the reader as failed.
struct Reader {
  const uint8_t* bytes;
  size_t size, at;
  bool failed;
};

uint16_t Word(Reader* r) {
  if (r->at + 2 > r->size) {
    r->failed = true;
    return 0;
  }
  uint16_t value = static_cast<uint16_t>(r->bytes[r->at] | r->bytes[r->at + 1] << 8);
  r->at += 2;
  return value;
}

uint32_t Dword(Reader* r) {
  uint32_t low = Word(r);
  return low | static_cast<uint32_t>(Word(r)) << 16;
}

int16_t Short(Reader* r) { return static_cast<int16_t>(Word(r)); }

void AlignToDword(Reader* r) { r->at = (r->at + 3) & ~static_cast<size_t>(3); }

// Appends one UTF-16 code unit sequence's character to `text` as UTF-8,
// keeping room for the final zero.
void AppendUtf8(char* text, size_t* length, uint32_t c) {
  char encoded[4];
  size_t n = 0;
  if (c < 0x80) {
    encoded[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    encoded[n++] = static_cast<char>(0xC0 | c >> 6);
    encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    encoded[n++] = static_cast<char>(0xE0 | c >> 12);
    encoded[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    encoded[n++] = static_cast<char>(0xF0 | c >> 18);
    encoded[n++] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    encoded[n++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    encoded[n++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  if (*length + n >= TEMPLATE_TEXT_BYTES) return;
  std::memcpy(text + *length, encoded, n);
  *length += n;
}

// A zero-ended UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
void ReadText(Reader* r, char* text) {
  size_t length = 0;
  for (uint16_t unit = Word(r); unit != 0 && !r->failed; unit = Word(r)) {
    uint32_t c = unit;
    if (unit >= 0xD800 && unit < 0xDC00) {
      uint16_t low = Word(r);
      c = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
      if (low == 0) break;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(text, &length, c);
  }
  text[length] = 0;
}

void ReadId(Reader* r, TemplateId* id) {
  id->text[0] = 0;
  id->number = 0;
  id->isNumber = r->at + 2 <= r->size && r->bytes[r->at] == 0xFF && r->bytes[r->at + 1] == 0xFF;
  if (id->isNumber) {
    Word(r);
    id->number = Word(r);
  } else {
    ReadText(r, id->text);
  }
}

bool SameLetters(const char* a, const char* b) {
  for (; *a && *b; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

// The predefined classes, by their numbers 0x80 to 0x85 or their names.
ControlClass ClassOf(const TemplateId& id) {
  static const char* const NAMES[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
  constexpr uint16_t FIRST_NUMBER = 0x80;
  for (int k = 0; k < 6; k++) {
    bool same = id.isNumber ? id.number == FIRST_NUMBER + k : SameLetters(id.text, NAMES[k]);
    if (same) return static_cast<ControlClass>(k);
  }
  return ControlClass::Other;
}

void ReadControl(Reader* r, TemplateControl* c) {
  AlignToDword(r);
  Dword(r);  // help id
  c->exStyle = Dword(r);
  c->style = Dword(r);
  c->x = Short(r);
  c->y = Short(r);
  c->cx = Short(r);
  c->cy = Short(r);
  c->id = static_cast<int16_t>(Dword(r) & 0xFFFF);
  ReadId(r, &c->className);
  ReadId(r, &c->title);
  c->kind = ClassOf(c->className);
  uint16_t extra = Word(r);
  if (extra > r->size - r->at) r->failed = true;
  else r->at += extra;
}

}  // namespace

const CodePage WINDOWS_CODE_PAGES[WINDOWS_CODE_PAGE_COUNT] = {
    {"CP1251", 1251, 204},  // Cyrillic
    {"CP1252", 1252, 0},    // Western
    {"CP1250", 1250, 238},  // Central European
    {"CP1257", 1257, 186},  // Baltic
    {"CP1253", 1253, 161},  // Greek
    {"CP1254", 1254, 162},  // Turkish
    {"CP1255", 1255, 177},  // Hebrew
    {"CP1256", 1256, 178},  // Arabic
    {"CP1258", 1258, 163},  // Vietnamese
};

const char* CodePageOfCharset(uint8_t charset) {
  for (const CodePage& page : WINDOWS_CODE_PAGES)
    if (page.charset == charset) return page.name;
  return "CP1252";
}

bool ReadDialogTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out) {
  std::memset(out, 0, sizeof *out);
  Reader r{bytes, bytes == nullptr ? 0 : size, 0, false};
  if (Word(&r) != TEMPLATE_VERSION || Word(&r) != NUMBER_MARK) return false;
  Dword(&r);  // help id
  out->exStyle = Dword(&r);
  out->style = Dword(&r);
  int count = Word(&r);
  out->x = Short(&r);
  out->y = Short(&r);
  out->cx = Short(&r);
  out->cy = Short(&r);
  TemplateId skipped;
  ReadId(&r, &skipped);  // menu
  ReadId(&r, &skipped);  // window class
  ReadText(&r, out->caption);
  out->hasFont = (out->style & DS_SETFONT_STYLE) != 0;
  if (out->hasFont) {
    out->pointSize = Word(&r);
    out->weight = Word(&r);
    uint16_t italicAndCharset = Word(&r);
    out->italic = static_cast<uint8_t>(italicAndCharset & 0xFF);
    out->charset = static_cast<uint8_t>(italicAndCharset >> 8);
    ReadText(&r, out->face);
  }
  if (count > TEMPLATE_MAX_CONTROLS) return false;
  for (int k = 0; k < count && !r.failed; k++) ReadControl(&r, &out->controls[k]);
  out->controlCount = count;
  return !r.failed;
}

BaseUnits BaseUnitsOfFont(int alphabetWidth, int fontHeight) {
  int averageTwice = alphabetWidth / static_cast<int>(ALPHABET_LETTERS / 2);
  return {(averageTwice + 1) / 2, fontHeight};
}

#ifndef _WIN32
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t product = static_cast<int64_t>(a) * b;
  bool negative = (product < 0) != (c < 0);
  int64_t magnitude = (product < 0 ? -product : product), divisor = c < 0 ? -static_cast<int64_t>(c) : c;
  int64_t quotient = (magnitude + divisor / 2) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}
#endif
