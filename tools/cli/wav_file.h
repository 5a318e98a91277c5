// Output files that appear under their name only once complete: each is
// written to a temporary file next to its destination and renamed over it
// on success, or deleted on failure; a link is written through, also to a
// file not there yet. The name
// "-" is standard output, and a destination that is a device or a FIFO is
// written to directly, both as it goes. On top of that, a stereo WAV file
// of 16-bit PCM or 32-bit floats at any rate, whose header is filled in when
// it is finished, or, on standard output (which may be a pipe), written at
// once with the sizes known in advance.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The WAV files' sound: stereo, 16-bit samples unless floats.
constexpr uint16_t WAV_CHANNELS = 2;
constexpr uint16_t WAV_PCM_BITS = 16;

// The name that stands for standard output.
bool IsStandardOutput(const char* path);

struct StagedFile {
  std::string path;      // the destination
  std::string tempPath;  // where it is written until committed
  FILE* file;            // null when closed
  bool streamed;         // standard output or a device: written as it goes, never renamed or deleted
  bool failed;           // a write went wrong
  int error;             // the system's errno for the first failure; 0 when it gave none
};

// Creates the temporary file (or opens the stream); false (with nothing
// left behind) if it cannot, as when the destination is a directory.
bool StagedOpen(StagedFile* staged, const char* path);
// The system's reason for the file's first failure ("Permission denied"),
// or "" when it gave none.
const char* StagedReason(const StagedFile* staged);
// Whether two open files are one and the same file.
bool StagedSameFile(const StagedFile* a, const StagedFile* b);
bool StagedWrite(StagedFile* staged, const void* bytes, size_t count);
// Closes the temporary file and renames it to the destination; on any
// failure the temporary file is deleted. False on failure.
bool StagedCommit(StagedFile* staged);
// Closes and deletes the temporary file, if there is one.
void StagedAbandon(StagedFile* staged);

// What the WAV file holds: stereo frames at rate frames a second, as 16-bit
// PCM or as 32-bit floats (format tag 3, with the fact chunk such a file
// carries).
struct WavFormat {
  int32_t rate;
  bool floats;
};

constexpr uint32_t WAV_LONGEST_HEADER = 58;  // a float file's: RIFF, fmt with its extension size, fact, data

uint32_t WavHeaderBytes(WavFormat format);
uint32_t WavFrameBytes(WavFormat format);
// Most frames a file of the format can hold with its sizes in 32 bits.
int64_t WavMaxFrames(WavFormat format);

struct WavFile {
  StagedFile staged;
  WavFormat format;
  int64_t frames;  // frames written so far
};

// Opens the file and writes a header with zero sizes, so that a file cut
// short never claims data it lacks. On standard output or a device the
// header is final at once: the sizes of frames frames.
bool WavOpen(WavFile* wav, const char* path, WavFormat format, int64_t frames);
// WavOpen in two steps, so that a check of the open file comes before
// anything is written: WavCreate opens it, WavBegin writes the header.
bool WavCreate(WavFile* wav, const char* path, WavFormat format);
bool WavBegin(WavFile* wav, int64_t frames);
// Appends frames of interleaved left/right samples of the file's format
// (int16_t or float).
bool WavAppend(WavFile* wav, const void* samples, int32_t frames);
// Writes the real sizes into the header and commits the file (on standard
// output: flushes it).
bool WavFinish(WavFile* wav);
void WavAbandon(WavFile* wav);

// The header of a file of the format holding frames frames; its length.
uint32_t WavHeader(uint8_t header[WAV_LONGEST_HEADER], WavFormat format, int64_t frames);
