// CreateThread over POSIX threads, Sleep, and the steady counter. A thread runs on by itself:
// closing its handle only gives the handle back.
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/system/handles.h"
#include "platform/system/system_hooks.h"
#include "platform/system/win_api.h"

namespace {

const ThreadHooks* hooks = nullptr;

// Carries both values through the single pointer pthread_create passes on. It lives on the heap
// because CreateThread may return before the new thread reads it.
struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

void* RunThread(void* argument) {
  // Copied and freed before the routine starts, so nothing stays allocated however long it runs.
  ThreadStart begin = *static_cast<ThreadStart*>(argument);
  delete static_cast<ThreadStart*>(argument);
  begin.start(begin.parameter);
  return nullptr;
}

}  // namespace

void SetThreadHooks(const ThreadHooks* threadHooks) { hooks = threadHooks; }

bool ThreadMayStart() { return hooks == nullptr || hooks->creating(); }

HANDLE CreateThread(void* /*security*/, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD /*flags*/, LPDWORD threadId) {
  if (start == nullptr || !ThreadMayStart()) return nullptr;
  // Refused with a null, never an exception; off the player's heap, since
  // the new thread gives it back whenever it comes to run.
  ThreadStart* begin = new (std::nothrow) ThreadStart{start, parameter};
  if (begin == nullptr) return nullptr;
  HANDLE handle = NewHandle(HandleKind::Thread, -1);
  if (handle == INVALID_HANDLE_VALUE) {
    delete begin;
    return nullptr;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, RunThread, begin);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete begin;
    CloseHandle(handle);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
  return handle;
}

void Sleep(DWORD milliseconds) {
  if (hooks != nullptr && hooks->sleeping(milliseconds)) return;
  // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal can cut the wait short; nanosleep then stores the remaining time in wait, so the next
  // round sleeps just that.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

namespace {
constexpr int64_t NANOSECONDS_PER_SECOND = 1000000000;
}  // namespace

// Counts nanoseconds of the monotonic clock.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  timespec now;
  if (count == nullptr || clock_gettime(CLOCK_MONOTONIC, &now) != 0) return FALSE;
  // 2 s and 5 ns give 2000000005; dividing by the frequency below turns counts into seconds.
  count->QuadPart = static_cast<int64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND + now.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (frequency == nullptr) return FALSE;
  frequency->QuadPart = NANOSECONDS_PER_SECOND;
  return TRUE;
}
