// encode_text TEXT.txt NAME TEXT.h CHARSET.h [FONT.ttf]: makes the program's
// information text and title from a UTF-8 text and a name. Both go into one
// Windows code page, the dialog template's own (Cyrillic, 1251) when it
// holds them, else the first that does; CHARSET.h gives the template that
// page's character set. The text's lines are joined by CR LF; a text over
// 700 characters or 40 lines, or with a line wider than the box shows in
// FONT (the box's Tahoma), is refused with its measure.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/exit_codes.h"
#include "tools/makers/text_encoding.h"
#include "tools/makers/text_width.h"
#include "tools/cli/wav_file.h"

namespace {

const char* const USAGE = "usage: encode_text TEXT.txt NAME TEXT.h CHARSET.h [FONT.ttf]";
// The text is part of the program's data, which with its code stays within
// 32 KiB: this much text leaves room for the longest name.
constexpr size_t MOST_CHARACTERS = 700;
constexpr size_t MOST_LINES = 40;
constexpr size_t MOST_NAME_CHARACTERS = 64;
const char32_t* const NOT_IN_FILE_NAMES = U"<>:\"/\\|?*";
const char* const LINE_END = "\r\n";

struct Text {
  std::vector<std::u32string> lines;
  std::u32string name;
  const CodePage* page;
  std::string encoded;  // the lines in the code page, joined by CR LF
  std::string title;
};

bool ReadFile(const char* path, std::string* bytes, std::string* why) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    *why = "cannot be opened";
    return false;
  }
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->append(chunk, got);
  bool read = !std::ferror(file);
  std::fclose(file);
  if (!read) *why = "cannot be read";
  return read;
}

// The name is the window's title and the programs' file name.
bool NameFits(const std::u32string& name, std::string* why) {
  if (name.empty() || name.size() > MOST_NAME_CHARACTERS) {
    *why = "is " + std::to_string(name.size()) + " characters; a name has 1 to " + std::to_string(MOST_NAME_CHARACTERS);
    return false;
  }
  for (char32_t c : name) {
    if (c < U' ' || std::u32string(NOT_IN_FILE_NAMES).find(c) != std::u32string::npos) {
      *why = "holds " + DescribeCharacter(c) + ", which a file name cannot hold";
      return false;
    }
  }
  if (name.front() == U' ' || name.back() == U' ' || name.back() == U'.') {
    *why = "begins or ends with a space, or ends with a dot, which a file name cannot";
    return false;
  }
  return true;
}

void EncodeText(Text* text) {
  for (size_t i = 0; i < text->lines.size(); i++)
    text->encoded += (i == 0 ? "" : LINE_END) + Encode(text->lines[i], *text->page);
  text->title = Encode(text->name, *text->page);
}

// The box takes the text: its length, its lines and each line's width.
bool BoxTakes(const Text& text, const BoxFont* font, int32_t* widest, std::string* why) {
  if (text.encoded.size() > MOST_CHARACTERS) {
    *why = std::to_string(text.encoded.size()) + " characters (line ends count two), over the " +
           std::to_string(MOST_CHARACTERS) + " the program has room for";
    return false;
  }
  if (text.lines.size() > MOST_LINES) {
    *why = std::to_string(text.lines.size()) + " lines, over the " + std::to_string(MOST_LINES) + " the box takes";
    return false;
  }
  *widest = 0;
  for (size_t i = 0; font != nullptr && i < text.lines.size(); i++) {
    int32_t width = LineWidth(*font, text.lines[i]);
    if (width > font->lineWidth) {
      *why = "line " + std::to_string(i + 1) + " is " + std::to_string(width) + " pixels wide, wider than the " +
             std::to_string(font->lineWidth) + " a line of the box shows";
      return false;
    }
    if (width > *widest) *widest = width;
  }
  return true;
}

// A C++ string literal of bytes: line ends as \r and \n, other bytes beyond
// printable ASCII in octal, which never runs on into the next character.
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else if (c == '\r' || c == '\n') {
      out += c == '\r' ? "\\r" : "\\n";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string TextHeader(const Text& text, const char* source) {
  std::string out = std::string("// Made by encode_text from ") + source + " in code page " +
                    std::to_string(text.page->number) + "; do not edit.\n#pragma once\n\n";
  out += "constexpr char PROGRAM_TITLE[] = " + Literal(text.title) + ";\n";
  out += "constexpr char INFORMATION_TEXT[] =";
  size_t start = 0;
  do {  // one line of the source to a line of the header
    size_t end = text.encoded.find(LINE_END, start);
    end = end == std::string::npos ? text.encoded.size() : end + 2;
    out += "\n    " + Literal(text.encoded.substr(start, end - start));
    start = end;
  } while (start < text.encoded.size());
  out += ";\nconstexpr int INFORMATION_LENGTH = " + std::to_string(text.encoded.size()) + ";\n";
  return out;
}

std::string CharsetHeader(const Text& text) {
  return "/* Made by encode_text: the character set of code page " + std::to_string(text.page->number) +
         ", which the program's texts are in. */\n#define PROGRAM_CHARSET " + std::to_string(text.page->charset) + "\n";
}

bool WriteFile(const char* path, const std::string& bytes) {
  StagedFile file;
  if (!StagedOpen(&file, path)) return false;
  StagedWrite(&file, bytes.data(), bytes.size());
  return StagedCommit(&file);
}

int Refuse(const char* what, const char* path, const std::string& why) {
  std::fprintf(stderr, "%s: %s: %s\n", what, path, why.c_str());
  return EXIT_REFUSED;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "%s\n", USAGE);
    return EXIT_USAGE;
  }
  const char* path = argv[1];
  Text text;
  std::string bytes, why;
  if (!ReadFile(path, &bytes, &why)) return Refuse("text", path, why);
  if (!SplitUtf8Lines(bytes, &text.lines, &why)) return Refuse("text", path, why);
  if (!DecodeUtf8(argv[2], &text.name)) return Refuse("name", argv[2], "not UTF-8");
  if (!NameFits(text.name, &why)) return Refuse("name", argv[2], why);
  if (!ChooseCodePage(text.lines, text.name, &text.page, &why)) return Refuse("text", path, why);
  EncodeText(&text);
  BoxFont font;
  if (argc == 6 && !LoadBoxFont(argv[5], &font)) return Refuse("font", argv[5], "not a TrueType font that can be read");
  int32_t widest = 0;
  if (!BoxTakes(text, argc == 6 ? &font : nullptr, &widest, &why)) return Refuse("text", path, why);
  if (!WriteFile(argv[3], TextHeader(text, path)) || !WriteFile(argv[4], CharsetHeader(text))) {
    std::fprintf(stderr, "encode_text: %s or %s: cannot be written\n", argv[3], argv[4]);
    return EXIT_FILE;
  }
  std::printf("text: %s: %zu lines, %zu characters, in code page %d (character set %d)", path, text.lines.size(),
              text.encoded.size(), text.page->number, text.page->charset);
  if (argc == 6) std::printf("; widest line %d of the %d pixels the box shows", widest, font.lineWidth);
  std::printf("\n");
  return EXIT_DONE;
}
