// list_resources FILE.res: one line for each resource of a compiled resource
// file (windres -O res): its kind, number and size in bytes. The program's
// resources are the same on both builds, so this lists what each carries.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/exit_codes.h"

namespace {

const char* const USAGE = "usage: list_resources FILE.res";
constexpr uint16_t NUMBERED = 0xFFFF;  // a type or name field that holds a number
constexpr size_t ENTRY_FIXED_BYTES = 8;  // data size and header size
constexpr size_t HEADER_TAIL_BYTES = 16;  // version, flags, language, version, characteristics

struct Kind {
  uint16_t type;
  const char* name;
};
constexpr Kind KINDS[] = {{1, "cursor image"}, {2, "bitmap"},  {3, "icon image"}, {4, "menu"},
                          {5, "dialog"},       {6, "strings"}, {10, "data"},      {14, "icon"}};

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; i--) value = value << 8 | b[at + i];
  return value;
}

// A type or name field at *at: a number, or a name in UTF-16 (kept as ASCII).
std::string Field(const std::vector<uint8_t>& b, size_t* at, uint16_t* number) {
  *number = 0;
  if (*at + 4 > b.size()) return "";
  if (Le(b, *at, 2) == NUMBERED) {
    *number = static_cast<uint16_t>(Le(b, *at + 2, 2));
    *at += 4;
    return std::to_string(*number);
  }
  std::string name;
  for (; *at + 1 < b.size() && Le(b, *at, 2) != 0; *at += 2) name += static_cast<char>(Le(b, *at, 2) & 0x7F);
  *at += 2;
  return name;
}

std::string KindName(uint16_t type, const std::string& typeField) {
  for (const Kind& kind : KINDS)
    if (kind.type == type) return kind.name;
  return "type " + typeField;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "%s\n", USAGE);
    return EXIT_USAGE;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "list_resources: %s: cannot open the file\n", argv[1]);
    return EXIT_FILE;
  }
  std::vector<uint8_t> b;
  for (int c; (c = std::fgetc(file)) != EOF;) b.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  for (size_t at = 0; at + ENTRY_FIXED_BYTES <= b.size();) {
    uint32_t dataSize = Le(b, at, 4), headerSize = Le(b, at + 4, 4);
    if (headerSize < ENTRY_FIXED_BYTES + HEADER_TAIL_BYTES || at + headerSize + dataSize > b.size()) {
      std::fprintf(stderr, "list_resources: %s: not a resource file\n", argv[1]);
      return EXIT_REFUSED;
    }
    size_t field = at + ENTRY_FIXED_BYTES;
    uint16_t type, number;
    std::string typeField = Field(b, &field, &type);
    std::string name = Field(b, &field, &number);
    if (dataSize > 0)  // the file begins with an empty entry
      std::printf("  %-13s %-6s %9u bytes\n", KindName(type, typeField).c_str(), name.c_str(), dataSize);
    at = (at + headerSize + dataSize + 3) / 4 * 4;
  }
  return EXIT_DONE;
}
