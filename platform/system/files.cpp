// CreateFileA, ReadFile, SetFilePointer and CloseHandle over POSIX file
// descriptors. Only opening existing files for reading is provided.
#include "platform/system/handles.h"
#include "platform/system/win_api.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD /*shareMode*/, void* /*security*/,
                   DWORD disposition, DWORD /*attributes*/, HANDLE /*templateFile*/) {
  if (name == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING)
    return INVALID_HANDLE_VALUE;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat info;
  // Opening a directory read-only succeeds on POSIX, so the kind is checked on the open
  // descriptor, which has to be closed again on refusal.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {  // a directory is no file
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = NewHandle(HandleKind::File, fd);
  // With the table full, no handle owns the descriptor, so it is closed here or it would leak.
  if (handle == INVALID_HANDLE_VALUE) close(fd);
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD countRead, void* /*overlapped*/) {
  // Cleared first, so each failure below reports 0 bytes, even a read error after part of the data
  // has arrived.
  if (countRead != nullptr) *countRead = 0;
  int fd = HandleFd(file, HandleKind::File);
  if (fd < 0 || buffer == nullptr) return FALSE;
  char* to = static_cast<char*>(buffer);
  DWORD done = 0;
  // One read may return less than asked, so it repeats until count is met or the file ends. A
  // count of 0 succeeds without reading.
  while (done < count) {
    size_t want = count - done;
    if (want > static_cast<size_t>(INT_MAX)) want = INT_MAX;
    ssize_t got = read(fd, to + done, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FALSE;
    if (got == 0) break;  // end of file: a short read, not a failure
    done += static_cast<DWORD>(got);
  }
  if (countRead != nullptr) *countRead = done;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG offset, PLONG offsetHigh, DWORD method) {
  int fd = HandleFd(file, HandleKind::File);
  if (fd < 0) return INVALID_SET_FILE_POINTER;
  int64_t distance = offset;
  if (offsetHigh != nullptr)
    distance = (static_cast<int64_t>(*offsetHigh) << 32) | static_cast<uint32_t>(offset);
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
             : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return INVALID_SET_FILE_POINTER;
  off_t moved = lseek(fd, static_cast<off_t>(distance), whence);  // refuses a negative position
  if (moved < 0) return INVALID_SET_FILE_POINTER;
  if (offsetHigh != nullptr) *offsetHigh = static_cast<LONG>(static_cast<int64_t>(moved) >> 32);
  // Just the low 32 bits fit: position 0x100000005 returns 5, and the 1 goes to *offsetHigh if
  // given.
  return static_cast<DWORD>(moved);
}
