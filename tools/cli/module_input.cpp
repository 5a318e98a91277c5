#include "tools/cli/module_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/cli/exit_codes.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* STANDARD_INPUT_NAME = "-";
constexpr const char* STANDARD_INPUT_SHOWN = "standard input";
constexpr size_t READ_CHUNK = 65536;
constexpr size_t MEMORY_SOURCE_LIMIT = 0x7FFFFFFF;  // the memory source counts in 32 bits
const uint8_t NO_BYTES[1] = {0};  // an empty input is an image of no bytes, not a missing source

struct StandardInput {
  uint8_t* bytes;
  size_t size;
  bool read;
  bool failed;  // unreadable, or too large for the memory source
};
StandardInput standardInput;

bool IsDirectory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The file opens and reads (a folder opens on some systems, but does not read).
bool FileOpens(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool reads = !(std::fgetc(file) == EOF && std::ferror(file));
  std::fclose(file);
  return reads;
}

bool Grow(StandardInput* in, size_t* capacity) {
  size_t larger = *capacity == 0 ? READ_CHUNK : 2 * *capacity;
  uint8_t* bytes = static_cast<uint8_t*>(std::realloc(in->bytes, larger));
  if (bytes == nullptr) return false;
  in->bytes = bytes;
  *capacity = larger;
  return true;
}

void ReadStandardInput(StandardInput* in) {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  size_t capacity = 0;
  in->read = true;
  for (;;) {
    if (in->size == capacity && !Grow(in, &capacity)) break;
    size_t got = std::fread(in->bytes + in->size, 1, capacity - in->size, stdin);
    in->size += got;
    if (got == 0) break;
  }
  in->failed = std::ferror(stdin) != 0 || !std::feof(stdin) || in->size > MEMORY_SOURCE_LIMIT;
}

}  // namespace

bool IsStandardInput(const char* path) { return std::strcmp(path, STANDARD_INPUT_NAME) == 0; }

int OpenModuleInput(const char* tool, const char* path, ModuleInput* input) {
  if (!IsStandardInput(path)) {
    *input = ModuleInput{path, path, 0, MUSIC_FROM_FILE};
    if (FileOpens(path)) return EXIT_DONE;
    std::fprintf(stderr, "%s: %s: %s\n", tool, path, IsDirectory(path) ? "is a directory" : "cannot open the file");
    return EXIT_FILE;
  }
  if (!standardInput.read) ReadStandardInput(&standardInput);
  const uint8_t* bytes = standardInput.bytes != nullptr ? standardInput.bytes : NO_BYTES;
  *input = ModuleInput{STANDARD_INPUT_SHOWN, bytes, standardInput.size, MUSIC_FROM_MEMORY};
  if (!standardInput.failed) return EXIT_DONE;
  std::fprintf(stderr, "%s: %s: cannot be read whole (at most 2 GB)\n", tool, STANDARD_INPUT_SHOWN);
  return EXIT_FILE;
}

int OpenModuleSong(const char* tool, const ModuleInput& input, int32_t rate, MusicSong** song) {
  MusicFailure failure;
  *song = MusicOpen(input.source, input.value, input.kind, rate, &failure);
  if (*song != nullptr) return EXIT_DONE;
  std::fprintf(stderr, "%s: %s: %s\n", tool, input.shown, failure.text);
  return EXIT_REFUSED;
}

void WarnOfShortfall(const char* tool, const ModuleInput& input, const MusicFacts& facts) {
  if (facts.warning[0] == '\0') return;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: warning: %s\n", tool, input.shown, facts.warning);
}
