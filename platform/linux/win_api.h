// Linux stand-ins for the Windows calls the player makes: heap, files and
// resources. Written from what the player expects of each call; only the
// behaviour the player depends on is provided.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;  // 32 bits, as on Windows
typedef LONG* PLONG;
typedef size_t SIZE_T;
typedef void* HANDLE;
typedef void* HLOCAL;
typedef void* HGLOBAL;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
struct ModuleInstance;
typedef ModuleInstance* HMODULE;
typedef HMODULE HINSTANCE;
struct EmbeddedResource;
typedef const EmbeddedResource* HRSRC;

#define WINAPI
#define TRUE 1
#define FALSE 0

// Heap
#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL block);  // null on success, as on Windows

// Files
#define GENERIC_READ 0x80000000u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void* security,
                   DWORD disposition, DWORD attributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD countRead,
              void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG offset, PLONG offsetHigh, DWORD method);
BOOL CloseHandle(HANDLE object);

// Resources: the files listed in an executable's resource script, embedded at
// build time and found by type and number (or name).
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<uint16_t>(i))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)

HMODULE GetModuleHandleA(LPCSTR name);  // null name: this program
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
BOOL FreeResource(HGLOBAL loaded);
