#include "player/song_sources.h"

#include <cstring>

namespace {

void MemoryOpen(const void* image) { source.base = static_cast<const uint8_t*>(image); }

void NothingToClose() {}

void ResourceOpen(const void* name) {
  HMODULE instance = static_cast<HMODULE>(source.handle);
  HRSRC found = FindResourceA(instance, static_cast<LPCSTR>(name), MAKEINTRESOURCEA(SONG_RESOURCE_TYPE));
  source.size = 0;
  source.position = 0;
  source.base = nullptr;
  source.handle = nullptr;
  if (found == nullptr) {  // every read then delivers nothing
    sourceMissing = true;
    return;
  }
  source.size = static_cast<int32_t>(SizeofResource(instance, found));
  source.handle = LoadResource(instance, found);
  source.base = static_cast<const uint8_t*>(LockResource(source.handle));
  if (source.base == nullptr || source.size < 0) source.size = 0;
}

void ResourceClose() {
  if (source.handle != nullptr) FreeResource(source.handle);
}

// Delivers the bytes of the image from the position on, up to count; the
// position grows by the count asked for, so a read past the end is seen by
// every later read and seek. A negative count delivers nothing.
// An image of a negative size holds nothing.
int32_t ImageEnd() { return source.size < 0 ? 0 : source.size; }

int32_t ImageRead(void* destination, int32_t count) {
  if (count <= 0) return 0;
  int64_t available = static_cast<int64_t>(ImageEnd()) - source.position;
  int32_t delivered = available <= 0 ? 0 : available > count ? count : static_cast<int32_t>(available);
  if (delivered > 0) std::memcpy(destination, source.base + source.position, static_cast<size_t>(delivered));
  int64_t moved = static_cast<int64_t>(source.position) + count;
  source.position = moved > INT32_MAX ? INT32_MAX : static_cast<int32_t>(moved);
  return delivered;
}

// A seek before the start fails as a file seek does: the position stays and
// the result is SEEK_FAILED. A position past the end becomes the end.
uint32_t ImageSeek(int32_t offset, int32_t mode) {
  int64_t target = offset;
  if (mode != SEEK_FROM_START) target += source.position;
  if (target < 0) return SEEK_FAILED;
  if (target > ImageEnd()) target = ImageEnd();
  source.position = static_cast<int32_t>(target);
  return static_cast<uint32_t>(source.position);
}

void FileOpen(const void* name) {
  source.handle = CreateFileA(static_cast<LPCSTR>(name), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source.handle == INVALID_HANDLE_VALUE) sourceMissing = true;
}

void FileClose() {
  if (source.handle != INVALID_HANDLE_VALUE) CloseHandle(source.handle);
}

int32_t FileRead(void* destination, int32_t count) {
  if (count <= 0) return 0;
  DWORD delivered = 0;
  if (!ReadFile(source.handle, destination, static_cast<DWORD>(count), &delivered, nullptr)) return 0;
  return static_cast<int32_t>(delivered);
}

uint32_t FileSeek(int32_t offset, int32_t mode) {
  return SetFilePointer(source.handle, offset, nullptr, static_cast<DWORD>(mode));
}

}  // namespace

const SourceOps MemorySourceOps = {MemoryOpen, NothingToClose, ImageRead, ImageSeek};
const SourceOps ResourceSourceOps = {ResourceOpen, ResourceClose, ImageRead, ImageSeek};
const SourceOps FileSourceOps = {FileOpen, FileClose, FileRead, FileSeek};

bool sourceMissing;

void SetupSource(uintptr_t value, uint32_t flags) {
  sourceMissing = false;
  source.size = static_cast<int32_t>(value);
  source.handle = reinterpret_cast<HANDLE>(value);
  source.position = 0;
  // The kind byte less one, in 8 bits: top bit set for 0 and 129..255.
  uint8_t kind = static_cast<uint8_t>(static_cast<uint8_t>(flags) - 1);
  const SourceOps* chosen = (kind & 0x80) ? &ResourceSourceOps : kind == 0 ? &MemorySourceOps : &FileSourceOps;
  sourceOps = *chosen;
}
