// Output files that appear under their name only once complete: each is
// written to a temporary file next to its destination and renamed over it
// on success, or deleted on failure. On top of that, a 16-bit stereo
// 44,100 Hz PCM WAV file whose header is filled in when it is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t WAV_RATE = 44100;
constexpr uint16_t WAV_CHANNELS = 2;
constexpr uint16_t WAV_BITS = 16;
constexpr uint32_t WAV_FRAME_BYTES = WAV_CHANNELS * WAV_BITS / 8;
constexpr uint32_t WAV_HEADER_BYTES = 44;
// The RIFF size field counts everything after itself: 36 header bytes and the data.
constexpr uint32_t WAV_RIFF_OVERHEAD = WAV_HEADER_BYTES - 8;
// Most frames a WAV file can hold with its sizes in 32 bits.
constexpr int64_t WAV_MAX_FRAMES = (UINT32_MAX - WAV_RIFF_OVERHEAD) / WAV_FRAME_BYTES;

struct StagedFile {
  std::string path;      // the destination
  std::string tempPath;  // where it is written until committed
  FILE* file;            // null when closed
  bool failed;           // a write went wrong
};

// Creates the temporary file; false (with nothing left behind) if it cannot.
bool StagedOpen(StagedFile* staged, const char* path);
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
// short never claims data it lacks.
bool WavOpen(WavFile* wav, const char* path);
// Appends frames of interleaved left/right samples.
bool WavAppend(WavFile* wav, const int16_t* samples, int32_t frames);
// Writes the real sizes into the header and commits the file.
bool WavFinish(WavFile* wav);
void WavAbandon(WavFile* wav);

// The 44-byte header of a WAV file holding frames frames.
void WavHeader(uint8_t header[WAV_HEADER_BYTES], int64_t frames);
