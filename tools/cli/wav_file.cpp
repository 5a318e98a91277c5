#include "tools/cli/wav_file.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <climits>
#include <cstdlib>

#include <unistd.h>
#endif

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "samples are written to the WAV file as they lie in memory"
#endif

static const char* const TEMP_SUFFIX = ".part";
static const char* const STANDARD_OUTPUT_NAME = "-";
constexpr uint16_t WAV_FORMAT_PCM = 1;
constexpr uint16_t WAV_FORMAT_FLOAT = 3;
constexpr uint16_t FLOAT_SAMPLE_BITS = 32;
constexpr uint32_t CHUNK_HEAD_BYTES = 8;          // a chunk's tag and size
constexpr uint32_t RIFF_HEAD_BYTES = 12;          // "RIFF", its size, "WAVE"
constexpr uint32_t PCM_FMT_BYTES = 16;
constexpr uint32_t FLOAT_FMT_BYTES = 18;          // with the extension size, 0
constexpr uint32_t FACT_BYTES = 4;                // frames per channel
constexpr uint32_t RIFF_SIZE_EXCLUDES = 8;        // the RIFF size counts what follows it

// Moves the finished file over the destination, replacing any file there.
static bool ReplaceFile(const char* from, const char* to) {
#ifdef _WIN32
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return std::rename(from, to) == 0;
#endif
}

bool IsStandardOutput(const char* path) { return std::strcmp(path, STANDARD_OUTPUT_NAME) == 0; }

// Standard output carrying bytes as they are, without Windows' line-end translation.
static FILE* BinaryStandardOutput() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  return stdout;
}

#ifdef _WIN32
// A destination that is a device (NUL, a console, a pipe): it can be
// neither replaced nor renamed over.
static bool IsDevice(const char* path) {
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

static std::string RealDestination(const char* path) { return path; }
#else
// A destination that exists and is not a regular file (a device, a FIFO, a
// socket), reached through any links: replacing it would swap the node for
// a file.
static bool IsDevice(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

constexpr int MOST_LINKS_FOLLOWED = 40;  // as the system follows them before ELOOP

// What the link at path names, relative to the link's folder; "" if it can't be read.
static std::string LinkTarget(const std::string& path) {
  char target[PATH_MAX];
  ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  if (length <= 0) return "";
  std::string named(target, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (named[0] == '/' || slash == std::string::npos) return named;
  return path.substr(0, slash + 1) + named;
}

// A link is written through: the file is made beside the file it names and
// replaces that one, leaving the link as it was. A link to a file not yet
// there (through any links) names where the file is made.
static std::string RealDestination(const char* path) {
  std::string at = path;
  struct stat info;
  char real[PATH_MAX];
  for (int links = 0; links < MOST_LINKS_FOLLOWED && lstat(at.c_str(), &info) == 0 && S_ISLNK(info.st_mode); links++) {
    if (realpath(at.c_str(), real) != nullptr) return real;
    std::string target = LinkTarget(at);
    if (target.empty()) break;
    at = target;
  }
  return at;
}
#endif

// Notes the system's reason for a failure, the first one only.
static void NoteFailure(StagedFile* staged) {
  if (!staged->failed) staged->error = errno;
  staged->failed = true;
}

static bool IsDirectory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool StagedOpen(StagedFile* staged, const char* path) {
  bool standardOutput = IsStandardOutput(path);
  staged->path = RealDestination(path);
  staged->failed = false;
  staged->error = 0;
  staged->streamed = standardOutput || IsDevice(path);
  staged->tempPath.clear();
  staged->file = nullptr;
  errno = 0;
  if (!standardOutput && IsDirectory(path)) {  // it could only fail once written, at the rename
    staged->error = EISDIR;
    return false;
  }
  if (standardOutput) staged->file = BinaryStandardOutput();
  else if (staged->streamed) staged->file = std::fopen(path, "wb");
  else {
    staged->tempPath = staged->path + TEMP_SUFFIX;
    staged->file = std::fopen(staged->tempPath.c_str(), "wb");
  }
  if (staged->file == nullptr) staged->error = errno;
  return staged->file != nullptr;
}

const char* StagedReason(const StagedFile* staged) { return staged->error != 0 ? std::strerror(staged->error) : ""; }

bool StagedSameFile(const StagedFile* a, const StagedFile* b) {
  if (a->file == nullptr || b->file == nullptr) return false;
  if (a->file == b->file) return true;
#ifdef _WIN32
  BY_HANDLE_FILE_INFORMATION x, y;
  HANDLE ha = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(a->file)));
  HANDLE hb = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(b->file)));
  if (!GetFileInformationByHandle(ha, &x) || !GetFileInformationByHandle(hb, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
#else
  struct stat x, y;
  if (fstat(fileno(a->file), &x) != 0 || fstat(fileno(b->file), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#endif
}

// Ends a file written as it goes: standard output is flushed and stays
// open, a device is closed. False if a write failed.
static bool EndStream(StagedFile* staged) {
  bool ended = staged->file == stdout ? std::fflush(staged->file) == 0 : std::fclose(staged->file) == 0;
  staged->file = nullptr;
  if (!ended) NoteFailure(staged);
  return !staged->failed;
}

bool StagedWrite(StagedFile* staged, const void* bytes, size_t count) {
  if (staged->file == nullptr || staged->failed) return false;
  if (count != 0 && std::fwrite(bytes, 1, count, staged->file) != count) NoteFailure(staged);
  return !staged->failed;
}

bool StagedCommit(StagedFile* staged) {
  if (staged->file == nullptr) return false;
  if (staged->streamed) return EndStream(staged);
  errno = 0;
  bool closed = std::fclose(staged->file) == 0;
  staged->file = nullptr;
  if (!closed) NoteFailure(staged);
  if (!staged->failed && !ReplaceFile(staged->tempPath.c_str(), staged->path.c_str())) NoteFailure(staged);
  if (staged->failed) std::remove(staged->tempPath.c_str());
  return !staged->failed;
}

void StagedAbandon(StagedFile* staged) {
  if (staged->file == nullptr) return;
  if (staged->streamed) {
    EndStream(staged);
    return;
  }
  std::fclose(staged->file);
  staged->file = nullptr;
  std::remove(staged->tempPath.c_str());
}

static void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

static void Put32(uint8_t* at, uint32_t value) {
  Put16(at, static_cast<uint16_t>(value));
  Put16(at + 2, static_cast<uint16_t>(value >> 16));
}

static void PutTag(uint8_t* at, const char tag[5]) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(tag[i]);
}

uint32_t WavHeaderBytes(WavFormat format) {
  if (!format.floats) return RIFF_HEAD_BYTES + CHUNK_HEAD_BYTES + PCM_FMT_BYTES + CHUNK_HEAD_BYTES;
  return RIFF_HEAD_BYTES + CHUNK_HEAD_BYTES + FLOAT_FMT_BYTES + CHUNK_HEAD_BYTES + FACT_BYTES + CHUNK_HEAD_BYTES;
}

uint32_t WavFrameBytes(WavFormat format) {
  return WAV_CHANNELS * (format.floats ? FLOAT_SAMPLE_BITS : WAV_PCM_BITS) / 8;
}

int64_t WavMaxFrames(WavFormat format) {
  return (UINT32_MAX - (WavHeaderBytes(format) - RIFF_SIZE_EXCLUDES)) / WavFrameBytes(format);
}

// The fmt chunk at `at`, and for floats the fact chunk after it; where they end.
static uint8_t* PutFormat(uint8_t* at, WavFormat format, uint32_t frames) {
  uint32_t frameBytes = WavFrameBytes(format);
  PutTag(at, "fmt ");
  Put32(at + 4, format.floats ? FLOAT_FMT_BYTES : PCM_FMT_BYTES);
  Put16(at + 8, format.floats ? WAV_FORMAT_FLOAT : WAV_FORMAT_PCM);
  Put16(at + 10, WAV_CHANNELS);
  Put32(at + 12, static_cast<uint32_t>(format.rate));
  Put32(at + 16, static_cast<uint32_t>(format.rate) * frameBytes);
  Put16(at + 20, static_cast<uint16_t>(frameBytes));
  Put16(at + 22, static_cast<uint16_t>(frameBytes * 8 / WAV_CHANNELS));
  at += CHUNK_HEAD_BYTES + PCM_FMT_BYTES;
  if (!format.floats) return at;
  Put16(at, 0);  // no extension
  at += FLOAT_FMT_BYTES - PCM_FMT_BYTES;
  PutTag(at, "fact");
  Put32(at + 4, FACT_BYTES);
  Put32(at + 8, frames);
  return at + CHUNK_HEAD_BYTES + FACT_BYTES;
}

uint32_t WavHeader(uint8_t header[WAV_LONGEST_HEADER], WavFormat format, int64_t frames) {
  uint32_t headerBytes = WavHeaderBytes(format);
  uint32_t dataBytes = static_cast<uint32_t>(frames) * WavFrameBytes(format);
  PutTag(header, "RIFF");
  Put32(header + 4, headerBytes - RIFF_SIZE_EXCLUDES + dataBytes);
  PutTag(header + 8, "WAVE");
  uint8_t* data = PutFormat(header + RIFF_HEAD_BYTES, format, static_cast<uint32_t>(frames));
  PutTag(data, "data");
  Put32(data + 4, dataBytes);
  return headerBytes;
}

// The header of an unfinished file: the layout, but no data and no RIFF size.
static uint32_t WavPlaceholder(uint8_t header[WAV_LONGEST_HEADER], WavFormat format) {
  uint32_t bytes = WavHeader(header, format, 0);
  Put32(header + 4, 0);
  return bytes;
}

bool WavCreate(WavFile* wav, const char* path, WavFormat format) {
  wav->frames = 0;
  wav->format = format;
  return StagedOpen(&wav->staged, path);
}

bool WavBegin(WavFile* wav, int64_t frames) {
  WavFormat format = wav->format;
  uint8_t header[WAV_LONGEST_HEADER];
  uint32_t bytes = wav->staged.streamed ? WavHeader(header, format, frames) : WavPlaceholder(header, format);
  return StagedWrite(&wav->staged, header, bytes);
}

bool WavOpen(WavFile* wav, const char* path, WavFormat format, int64_t frames) {
  if (!WavCreate(wav, path, format)) return false;
  if (WavBegin(wav, frames)) return true;
  StagedAbandon(&wav->staged);
  return false;
}

bool WavAppend(WavFile* wav, const void* samples, int32_t frames) {
  if (frames <= 0) return !wav->staged.failed;
  if (wav->frames + frames > WavMaxFrames(wav->format)) {
    wav->staged.failed = true;
    return false;
  }
  wav->frames += frames;
  return StagedWrite(&wav->staged, samples, static_cast<size_t>(frames) * WavFrameBytes(wav->format));
}

bool WavFinish(WavFile* wav) {
  StagedFile* staged = &wav->staged;
  if (staged->streamed) return StagedCommit(staged);  // the header went out first, final
  uint8_t header[WAV_LONGEST_HEADER];
  uint32_t bytes = WavHeader(header, wav->format, wav->frames);
  if (staged->file != nullptr && std::fseek(staged->file, 0, SEEK_SET) != 0) NoteFailure(staged);
  StagedWrite(staged, header, bytes);
  return StagedCommit(staged);
}

void WavAbandon(WavFile* wav) { StagedAbandon(&wav->staged); }
