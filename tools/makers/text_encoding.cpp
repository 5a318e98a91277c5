/*
 * Turns UTF-8 bytes into code points with a decoder of its own, and code points into single-byte
 * Windows text through iconv, one character at a time. The calls go in order: SplitUtf8Lines
 * yields the lines, ChooseCodePage looks for a page that takes them and the name, and Encode
 * converts with that page. When one of the first two fails, its message counts lines and columns
 * from 1 and names a refused character through DescribeCharacter. Nothing is kept between calls,
 * and a converter lives only inside the function that opens it.
 */
#include "tools/makers/text_encoding.h"

#include <iconv.h>

#include <cstdio>

namespace {

constexpr char32_t TAB = U'\t', LINE_FEED = U'\n', RETURN = U'\r', BYTE_ORDER_MARK = 0xFEFF;
constexpr char32_t CONTROL_END = 0x20, DELETE = 0x7F, C1_END = 0xA0;

// The length of the UTF-8 sequence that starts with lead, 0 if none does.
int SequenceLength(uint8_t lead) {
  // 0x80..0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms, and leads
  // from 0xF5 up would pass U+10FFFF, so all of these give 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the character at bytes[*at], moving past it; false if the bytes
// there are not a shortest-form UTF-8 character.
bool NextCodePoint(const std::string& bytes, size_t* at, char32_t* c) {
  // Indexed by length, the smallest value that needs that many bytes. E0 80 80 decodes to 0, below
  // 0x800, and is refused at the end.
  static constexpr char32_t LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  uint8_t lead = static_cast<uint8_t>(bytes[*at]);
  int length = SequenceLength(lead);
  // Tested before any continuation byte is read, so a sequence cut off by the end of the text
  // fails here.
  if (length == 0 || *at + length > bytes.size()) return false;
  *c = length == 1 ? lead : lead & (0x7F >> length);
  // The lead gave its low bits, and each further byte adds six: E2 82 AC goes 0x2, 0x82, 0x20AC.
  for (int i = 1; i < length; i++) {
    uint8_t next = static_cast<uint8_t>(bytes[*at + i]);
    if ((next & 0xC0) != 0x80) return false;
    *c = *c << 6 | (next & 0x3F);
  }
  *at += length;
  // By now *at has moved, even if an overlong form, a surrogate or a value above U+10FFFF is
  // refused.
  return *c >= LEAST[length] && *c <= 0x10FFFF && (*c < 0xD800 || *c > 0xDFFF);
}

bool IsControl(char32_t c) { return (c < CONTROL_END && c != TAB) || (c >= DELETE && c < C1_END); }

// The inverse of NextCodePoint: U+4E2D becomes E4 B8 AD.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The bytes of one character in the code page, or "" when it has none.
std::string EncodeOne(iconv_t converter, char32_t c) {
  std::string in = Utf8(c);
  char out[8];
  char* from = in.data();
  char* to = out;
  size_t left = in.size(), room = sizeof out;
  // Puts the converter back in its initial state, so that a character refused earlier cannot
  // affect this one.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &from, &left, &to, &room) == static_cast<size_t>(-1)) return "";
  return std::string(out, static_cast<size_t>(to - out));
}

// How many characters of the pieces, taken in order, the code page holds
// before the first it does not; every one when it holds them all.
size_t HeldPrefix(const std::vector<std::u32string>& pieces, const CodePage& page, size_t* line, size_t* column) {
  iconv_t converter = iconv_open(page.name, "UTF-8");
  // A page iconv does not know counts as holding nothing, and the search goes on with the next.
  if (converter == reinterpret_cast<iconv_t>(-1)) return 0;
  size_t held = 0;
  for (*line = 0; *line < pieces.size(); ++*line) {
    for (*column = 0; *column < pieces[*line].size(); ++*column, held++)
      if (EncodeOne(converter, pieces[*line][*column]).empty()) {
        iconv_close(converter);
        return held;
      }
  }
  iconv_close(converter);
  // No real count can be mistaken for this value. On the other returns *line and *column stand at
  // the character that failed.
  return SIZE_MAX;
}

}  // namespace

bool SplitUtf8Lines(const std::string& bytes, std::vector<std::u32string>* lines, std::string* why) {
  // There is one line from the start, so back() is valid and size() is the number of the current
  // line.
  lines->assign(1, std::u32string());
  for (size_t at = 0; at < bytes.size();) {
    // Kept because NextCodePoint may move at before it fails; the message needs the first byte.
    size_t start = at;
    char32_t c;
    if (!NextCodePoint(bytes, &at, &c)) {
      *why = "not UTF-8: line " + std::to_string(lines->size()) + " has a byte 0x";
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(bytes[start]));
      *why += std::string(hex) + " that starts no character";
      return false;
    }
    // Skipped only at the very start; further on it is kept as an ordinary character.
    if (c == BYTE_ORDER_MARK && start == 0) continue;
    if (c == RETURN && at < bytes.size() && bytes[at] == '\n') continue;  // CR LF ends a line as LF does
    // Must come before the control test, which would refuse a line feed. A return with no line
    // feed after it does fall through to that test and is refused.
    if (c == LINE_FEED) {
      lines->emplace_back();
      continue;
    }
    if (IsControl(c)) {
      *why = "line " + std::to_string(lines->size()) + ", column " + std::to_string(lines->back().size() + 1) + ": " +
             DescribeCharacter(c) + " is a control character";
      return false;
    }
    lines->back() += c;
  }
  // "a\n" has made "a" and an empty line, and the latter goes. An empty text keeps its one empty
  // line.
  if (lines->size() > 1 && lines->back().empty()) lines->pop_back();
  return true;
}

bool ChooseCodePage(const std::vector<std::u32string>& lines, const std::u32string& name, const CodePage** chosen,
                    std::string* why) {
  std::vector<std::u32string> pieces = lines;
  pieces.push_back(name);  // last, so that a refusal names a line of the text when one fails too
  size_t best = 0, bestLine = 0, bestColumn = 0;
  for (const CodePage& page : WINDOWS_CODE_PAGES) {
    size_t line = 0, column = 0;
    size_t held = HeldPrefix(pieces, page, &line, &column);
    if (held == SIZE_MAX) {
      *chosen = &page;
      return true;
    }
    // The page that gets furthest supplies the position for the message, and on a tie the later
    // page does. If one page stops after 10 characters and another after 40, the 41st is named.
    if (held >= best) {
      best = held;
      bestLine = line;
      bestColumn = column;
    }
  }
  std::string where = bestLine < lines.size() ? "line " + std::to_string(bestLine + 1) : "the name";
  *why = where + ", column " + std::to_string(bestColumn + 1) + ": " +
         DescribeCharacter(pieces[bestLine][bestColumn]) +
         " is in no Windows code page of one byte a character together with the rest";
  return false;
}

std::string Encode(const std::u32string& piece, const CodePage& page) {
  // The page must come from a ChooseCodePage call that covered this piece: the open is not tested
  // here, and a character the page lacks would add nothing to the result.
  iconv_t converter = iconv_open(page.name, "UTF-8");
  std::string out;
  for (char32_t c : piece) out += EncodeOne(converter, c);
  iconv_close(converter);
  return out;
}

std::string DescribeCharacter(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "(U+%04X)", static_cast<unsigned>(c));
  // A control character is given by its code alone, to keep it out of the message.
  return IsControl(c) ? code : Utf8(c) + " " + code;
}

bool DecodeUtf8(const std::string& bytes, std::u32string* text) {
  text->clear();
  // Unlike SplitUtf8Lines this keeps a leading byte order mark and control characters. On false,
  // *text holds what came before the fault.
  for (size_t at = 0; at < bytes.size();) {
    char32_t c;
    if (!NextCodePoint(bytes, &at, &c)) return false;
    *text += c;
  }
  return true;
}
