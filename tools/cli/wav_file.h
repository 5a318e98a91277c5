// Output files that appear under their name only once complete: each is
// written to a temporary file next to its destination and renamed over it
// on success, or deleted on failure; a link is written through. The name
// "-" is standard output, and a destination that is a device or a FIFO is
// written to directly, both as it goes. On top of that, a 16-bit stereo 44,100 Hz PCM WAV file
// whose header is filled in when it is finished, or, on standard output
// (which may be a pipe), written at once with the sizes known in advance.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/output_format.h"

constexpr uint32_t WAV_HEADER_BYTES = 44;
// The RIFF size field counts everything after itself: 36 header bytes and the data.
constexpr uint32_t WAV_RIFF_OVERHEAD = WAV_HEADER_BYTES - 8;
// Most frames a WAV file can hold with its sizes in 32 bits.
constexpr int64_t WAV_MAX_FRAMES = (UINT32_MAX - WAV_RIFF_OVERHEAD) / OUTPUT_FRAME_BYTES;

// The length of a stream not known in advance: its header gets the sizes of
// the largest file, WAV_MAX_FRAMES frames, the usual convention for a WAV
// stream, whose readers read on until the stream ends.
constexpr int64_t WAV_LENGTH_UNKNOWN = -1;

// The name that stands for standard output.
bool IsStandardOutput(const char* path);

struct StagedFile {
  std::string path;      // the destination
  std::string tempPath;  // where it is written until committed
  FILE* file;            // null when closed
  bool streamed;         // standard output or a device: written as it goes, never renamed or deleted
  bool failed;           // a write went wrong
};

// Creates the temporary file (or opens the stream); false (with nothing
// left behind) if it cannot.
bool StagedOpen(StagedFile* staged, const char* path);
// Whether two open files are one and the same file.
bool StagedSameFile(const StagedFile* a, const StagedFile* b);
bool StagedWrite(StagedFile* staged, const void* bytes, size_t count);
// Closes the temporary file and renames it to the destination; on any
// failure the temporary file is deleted. False on failure.
bool StagedCommit(StagedFile* staged);
// Closes and deletes the temporary file, if there is one.
void StagedAbandon(StagedFile* staged);

struct WavFile {
  StagedFile staged;
  int64_t frames;  // frames written so far
};

// Opens the file and writes a header with zero sizes, so that a file cut
// short never claims data it lacks. On standard output or a device the
// header is final at once: the sizes of frames frames, or of the largest
// file when the length is WAV_LENGTH_UNKNOWN.
bool WavOpen(WavFile* wav, const char* path, int64_t frames);
// Appends frames of interleaved left/right samples.
bool WavAppend(WavFile* wav, const int16_t* samples, int32_t frames);
// Writes the real sizes into the header and commits the file (on standard
// output: flushes it).
bool WavFinish(WavFile* wav);
void WavAbandon(WavFile* wav);

// The 44-byte header of a WAV file holding frames frames.
void WavHeader(uint8_t header[WAV_HEADER_BYTES], int64_t frames);
