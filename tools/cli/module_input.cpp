#include "tools/cli/module_input.h"

#include <cerrno>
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

// A module read whole into memory, for the memory source.
struct WholeInput {
  uint8_t* bytes;
  size_t size;
  bool read;
  size_t unallocated;  // bytes memory could not be found for; 0 when it could
  int error;           // the system's reason the reading stopped; 0 when it did not
};
WholeInput standardInput;
WholeInput piped;  // the last module read from a FIFO or another file that is not a regular one

// The file opens and reads (a folder opens on some systems, but does not read).
bool FileOpens(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  bool reads = !(std::fgetc(file) == EOF && std::ferror(file));
  std::fclose(file);
  return reads;
}

bool Grow(WholeInput* in, size_t* capacity) {
  size_t larger = *capacity == 0 ? READ_CHUNK : 2 * *capacity;
  uint8_t* bytes = static_cast<uint8_t*>(std::realloc(in->bytes, larger));
  if (bytes == nullptr) {
    in->unallocated = larger;
    return false;
  }
  in->bytes = bytes;
  *capacity = larger;
  return true;
}

// Reads to the end, or to just past what the memory source takes.
void ReadWhole(std::FILE* file, WholeInput* in) {
  size_t capacity = 0;
  in->read = true;
  while (in->size <= MEMORY_SOURCE_LIMIT) {
    if (in->size == capacity && !Grow(in, &capacity)) return;
    errno = 0;
    size_t got = std::fread(in->bytes + in->size, 1, capacity - in->size, file);
    in->size += got;
    if (got != 0) continue;
    if (std::ferror(file)) in->error = errno != 0 ? errno : EIO;
    return;
  }
}

// A module that is not a regular file (a FIFO, a process substitution, a
// device): read whole once, since a pipe gives its bytes only once.
void ReadPiped(std::FILE* file) {
  std::free(piped.bytes);
  piped = WholeInput{};
  ReadWhole(file, &piped);
}

// The bytes as the memory source takes them; EXIT_DONE, or the exit code
// with why they can't be, said: out of memory as the loader says it, the
// system's reason, or a size beyond the memory source.
int FromMemory(const char* tool, const char* shown, const WholeInput& in, ModuleInput* input) {
  *input = ModuleInput{shown, in.bytes != nullptr ? in.bytes : NO_BYTES, in.size, MUSIC_FROM_MEMORY};
  if (in.unallocated != 0) {
    std::fprintf(stderr, "%s: %s: out of memory for the file (%zu bytes)\n", tool, shown, in.unallocated);
    return EXIT_REFUSED;
  }
  if (in.error != 0) std::fprintf(stderr, "%s: %s: cannot be read whole: %s\n", tool, shown, std::strerror(in.error));
  else if (in.size > MEMORY_SOURCE_LIMIT) std::fprintf(stderr, "%s: %s: cannot be read whole (at most 2 GB)\n", tool, shown);
  else return EXIT_DONE;
  return EXIT_FILE;
}

int CannotOpen(const char* tool, const char* path, const char* why) {
  std::fprintf(stderr, "%s: %s: %s\n", tool, path, why);
  return EXIT_FILE;
}

}  // namespace

bool IsStandardInput(const char* path) { return std::strcmp(path, STANDARD_INPUT_NAME) == 0; }

int OpenModuleInput(const char* tool, const char* path, ModuleInput* input) {
  if (IsStandardInput(path)) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    if (!standardInput.read) ReadWhole(stdin, &standardInput);
    return FromMemory(tool, STANDARD_INPUT_SHOWN, standardInput, input);
  }
  *input = ModuleInput{path, path, 0, MUSIC_FROM_FILE};
  struct stat info;
  bool found = stat(path, &info) == 0;
  if (found && S_ISDIR(info.st_mode)) return CannotOpen(tool, path, "is a directory");
  if (!found || S_ISREG(info.st_mode)) return FileOpens(path) ? EXIT_DONE : CannotOpen(tool, path, "cannot open the file");
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return CannotOpen(tool, path, "cannot open the file");
  ReadPiped(file);
  std::fclose(file);
  return FromMemory(tool, path, piped, input);
}

int OpenModuleSong(const char* tool, const ModuleInput& input, int32_t rate, MusicSong** song) {
  MusicFailure failure;
  *song = MusicOpen(input.source, input.value, input.kind, rate, &failure);
  if (*song != nullptr) return EXIT_DONE;
  if (failure.code == MUSIC_NOT_FOUND) return CannotOpen(tool, input.shown, "cannot open the file");  // gone since
  std::fprintf(stderr, "%s: %s: %s\n", tool, input.shown, failure.text);
  return EXIT_REFUSED;
}

void WarnOfShortfall(const char* tool, const ModuleInput& input, const MusicFacts& facts) {
  if (facts.warning[0] == '\0') return;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: warning: %s\n", tool, input.shown, facts.warning);
}
