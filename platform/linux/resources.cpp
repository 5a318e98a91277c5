// FindResourceA and friends over the table of embedded resources. The only
// module instance is this program's own.
#include "platform/linux/embedded_resources.h"
#include "platform/linux/win_api.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

struct ModuleInstance {
  int unused;
};

namespace {
ModuleInstance thisProgram;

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

bool Matches(const EmbeddedResource& entry, long number, const char* name) {
  if (number >= 0) return entry.name == nullptr && entry.number == number;
  return entry.name != nullptr && std::strcmp(entry.name, name) == 0;
}
}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) { return name == nullptr ? &thisProgram : nullptr; }

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (module != nullptr && module != &thisProgram) return nullptr;
  if (&brantwellResourceCount == nullptr || brantwellResources == nullptr) return nullptr;
  long number, typeNumber;
  char upperName[256], upperType[256];
  if (!ParseId(name, &number, upperName, sizeof upperName)) return nullptr;
  if (!ParseId(type, &typeNumber, upperType, sizeof upperType) || typeNumber < 0) return nullptr;
  for (int i = 0; i < brantwellResourceCount; i++) {
    const EmbeddedResource& entry = brantwellResources[i];
    if (entry.type == typeNumber && Matches(entry, number, upperName)) return &entry;
  }
  return nullptr;
}

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  return resource == nullptr ? 0 : static_cast<DWORD>(resource->end - resource->data);
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (resource == nullptr) return nullptr;
  return const_cast<unsigned char*>(resource->data);
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

// Resources stay mapped for the life of the program, as on Windows, where
// FreeResource does nothing and reports FALSE.
BOOL FreeResource(HGLOBAL /*loaded*/) { return FALSE; }
