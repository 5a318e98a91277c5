// FindResourceA and friends over the embedded compiled resource script. The
// only module instance is this program's own. The .res image is indexed on
// first use: a row of entries, each a header (sizes, type, name, language)
// followed by its data, every part on a 4-byte boundary.
#include "platform/system/embedded_resources.h"
#include "platform/system/system_hooks.h"
#include "platform/system/win_api.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

struct ModuleInstance {
  int unused;
};

namespace {

constexpr int MAX_RESOURCES = 1024;
constexpr uint16_t ORDINAL_MARK = 0xFFFF;
constexpr size_t FIXED_HEADER_TAIL = 16;  // data version, flags, language, version, characteristics

ModuleInstance thisProgram;
const ResourceHooks* hooks = nullptr;

struct ResourceIndex {
  EmbeddedResource entries[MAX_RESOURCES];
  int count;
};

uint32_t Dword(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
size_t Aligned(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Reads a type or name field at `at` (an ordinal, or a UTF-16 name kept in
// upper-case ASCII); the offset after it, or 0 when it runs past `limit`.
size_t ReadId(const unsigned char* base, size_t at, size_t limit, uint16_t* number, char* name, size_t nameSize) {
  *number = 0;
  name[0] = 0;
  if (at + 2 > limit) return 0;
  if (Word(base + at) == ORDINAL_MARK) {
    if (at + 4 > limit) return 0;
    *number = Word(base + at + 2);
    return at + 4;
  }
  size_t length = 0;
  for (; at + 2 <= limit; at += 2) {
    uint16_t c = Word(base + at);
    if (c == 0) {
      name[length < nameSize ? length : nameSize - 1] = 0;
      return at + 2;
    }
    if (length + 1 < nameSize) name[length++] = static_cast<char>(std::toupper(c < 128 ? c : '?'));
  }
  return 0;
}

// Adds the entry at `at` to the index; the offset of the next, or 0 at the end.
size_t IndexEntry(ResourceIndex* index, const unsigned char* base, size_t at, size_t size) {
  if (at + 8 > size) return 0;
  uint32_t dataSize = Dword(base + at), headerSize = Dword(base + at + 4);
  if (headerSize < 8 || headerSize > size - at || dataSize > size - at - headerSize) return 0;
  size_t headerEnd = at + headerSize;
  EmbeddedResource e{};
  size_t p = ReadId(base, at + 8, headerEnd, &e.type, e.typeName, sizeof e.typeName);
  if (p != 0) p = ReadId(base, p, headerEnd, &e.number, e.name, sizeof e.name);
  if (p == 0 || Aligned(p - at) + FIXED_HEADER_TAIL > headerSize) return 0;
  e.language = Word(base + at + Aligned(p - at) + 6);
  e.data = base + headerEnd;
  e.end = e.data + dataSize;
  bool empty = dataSize == 0 && e.type == 0 && e.typeName[0] == 0;  // the file's leading marker
  if (!empty && index->count < MAX_RESOURCES) index->entries[index->count++] = e;
  return Aligned(headerEnd + dataSize);
}

const ResourceIndex& Index() {
  static ResourceIndex* index = [] {
    static ResourceIndex built;
    if (&brantwellResourceImage == nullptr) return &built;
    const unsigned char* image = brantwellResourceImage.begin;
    size_t size = static_cast<size_t>(brantwellResourceImage.end - image);
    size_t at = 0;
    do at = IndexEntry(&built, image, at, size);  // 0 at the end, or at a damaged entry
    while (at != 0 && at < size);
    return &built;
  }();
  return *index;
}

// A resource name or type as Windows takes it: a small integer, "#123", or a
// name compared without regard to case. Sets number or copies the upper-case name.
bool ParseId(LPCSTR id, long* number, char* name, size_t nameSize) {
  *number = -1;
  name[0] = 0;
  if (id == nullptr) return false;
  if (IS_INTRESOURCE(id)) {
    *number = static_cast<long>(reinterpret_cast<uintptr_t>(id));
    return true;
  }
  if (id[0] == '#') {
    char* end = nullptr;
    long value = std::strtol(id + 1, &end, 10);
    if (end == id + 1 || *end != 0 || value < 0 || value > 0xFFFF) return false;
    *number = value;
    return true;
  }
  size_t length = std::strlen(id);
  if (length == 0 || length >= nameSize) return false;
  for (size_t i = 0; i <= length; i++)
    name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
  return true;
}

bool Matches(uint16_t entryNumber, const char* entryName, long number, const char* name) {
  if (number >= 0) return entryName[0] == 0 && entryNumber == number;
  return entryName[0] != 0 && std::strcmp(entryName, name) == 0;
}
}  // namespace

void SetResourceHooks(const ResourceHooks* resourceHooks) { hooks = resourceHooks; }

HMODULE GetModuleHandleA(LPCSTR name) { return name == nullptr ? &thisProgram : nullptr; }

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (module != nullptr && module != &thisProgram) return nullptr;
  long number, typeNumber;
  char upperName[64], upperType[64];
  if (!ParseId(name, &number, upperName, sizeof upperName)) return nullptr;
  if (!ParseId(type, &typeNumber, upperType, sizeof upperType)) return nullptr;
  const ResourceIndex& index = Index();
  for (int i = 0; i < index.count; i++) {
    const EmbeddedResource& e = index.entries[i];
    if (Matches(e.type, e.typeName, typeNumber, upperType) && Matches(e.number, e.name, number, upperName)) return &e;
  }
  return nullptr;
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  return resource == nullptr ? 0 : static_cast<DWORD>(resource->end - resource->data);
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (resource == nullptr) return nullptr;
  if (hooks != nullptr) hooks->loadedChanged(1);
  return const_cast<unsigned char*>(resource->data);
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

// Resources stay mapped for the life of the program, as on Windows, where
// FreeResource does nothing and reports FALSE.
BOOL FreeResource(HGLOBAL loaded) {
  if (loaded != nullptr && hooks != nullptr) hooks->loadedChanged(-1);
  return FALSE;
}
