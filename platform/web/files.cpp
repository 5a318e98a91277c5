// A page has no file system: the player's file calls open nothing, and a
// song comes as a memory image (MUSIC_FROM_MEMORY) or not at all.
#include "platform/system/win_api.h"

HANDLE CreateFileA(LPCSTR, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }

BOOL ReadFile(HANDLE, LPVOID, DWORD, LPDWORD countRead, void*) {
  if (countRead != nullptr) *countRead = 0;
  return FALSE;
}

DWORD SetFilePointer(HANDLE, LONG, PLONG, DWORD) { return INVALID_SET_FILE_POINTER; }

// No file or thread is ever opened, so there is no handle to close.
BOOL CloseHandle(HANDLE) { return FALSE; }
