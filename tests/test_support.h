// Helpers shared by the tests: loading a song from each kind of source, the
// heap counter, and the invariants every loaded song must satisfy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "song/song_records.h"

// A loaded song that is released when it goes out of scope.
struct SongDeleter {
  void operator()(SongRecord* song) const { ReleaseSong(song); }
};
using Song = std::unique_ptr<SongRecord, SongDeleter>;

// FNV-1a over bytes, for digests of records and of rendered sound.
struct Fnv64 {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  template <typename T> void value(T v) { bytes(&v, sizeof v); }
};

// Each returns the loaded song (release it with ReleaseSong) or null.
SongRecord* LoadFromImage(const std::vector<uint8_t>& image);
SongRecord* LoadFromFile(const std::string& path);
SongRecord* LoadFromResource(LPCSTR name);

// Live heap blocks, or -1 where the heap is the system's and is not counted.
int64_t LiveBlocks();
bool HeapIsCounted();
int64_t AllocationCount();  // -1 where not counted

// Arranges for the n-th allocation from now to fail (1 = the next); 0 cancels.
// Only where the heap is counted.
void FailAllocation(int64_t n);

// The first invariant of a loaded song that does not hold, or "" when all
// hold. Reads every cell and every frame, so that a sanitizer sees any
// block that is too small.
std::string SongInvariantViolation(const SongRecord* song);

std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A path of the Linux file system as the build's own programs name it.
std::string HostPath(const std::string& path);

// A digest of everything the loader stores: header values, cells,
// instruments and every sample frame with the guard and tail frames.
uint64_t SongDigest(const SongRecord* song);

// The whole of a file as text; "" when it cannot be read.
std::string ReadTextFile(const std::string& path);

// text quoted for the shell, whatever it holds.
std::string ShellQuoted(const std::string& text);

// Little-endian numbers in bytes; bounds-checked.
uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t at);
uint16_t LittleEndian16(const std::vector<uint8_t>& bytes, size_t at);
