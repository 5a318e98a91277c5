#include "tools/cli/console.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <conio.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {
volatile std::sig_atomic_t endRequest = 0;  // the signal caught; 0 while none
}  // namespace

bool EndRequested() { return endRequest != 0; }

#ifdef _WIN32

constexpr DWORD CLOSE_GRACE_MS = 2000;  // the system ends a closed console's process soon after

double NowMilliseconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool StandardInputIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}
bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool IsTerminal(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD mode;
  bool console = GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode) != 0;  // NUL has no console mode
  CloseHandle(h);
  return console;
}

// The console window's width (not its buffer's, which may be wider).
static int ConsoleColumns(DWORD stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(stream), &info)) return 0;
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}
int StandardOutputColumns() { return _isatty(_fileno(stdout)) ? ConsoleColumns(STD_OUTPUT_HANDLE) : 0; }
int StandardErrorColumns() { return _isatty(_fileno(stderr)) ? ConsoleColumns(STD_ERROR_HANDLE) : 0; }

static BOOL WINAPI OnConsoleEvent(DWORD event) {
  endRequest = SIGINT;
  if (event == CTRL_CLOSE_EVENT) Sleep(CLOSE_GRACE_MS);  // time for the tool to put its files away
  return TRUE;
}

void CatchEndRequests() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

// With the exit code Windows gives a console program ended by Ctrl+C.
void EndAsRequested() {
  KeysStop();
  std::fflush(stdout);
  ExitProcess(CONTROL_C_EXIT);
}

// The console reads keys one at a time without echo by itself.
bool KeysStart() { return StandardInputIsTerminal(); }
void KeysStop() {}

int NextKey() {
  if (!_kbhit()) return -1;
  int key = _getch();
  if (key == 0 || key == 0xE0) {  // a function or arrow key: two codes
    switch (_getch()) {
      case 'H': return KEY_UP;
      case 'P': return KEY_DOWN;
      case 'M': return KEY_RIGHT;
      case 'K': return KEY_LEFT;
      default: return -1;  // another function key
    }
  }
  return key == '\r' ? '\n' : key;
}

void SleepMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }

#else

namespace {
termios savedMode;
termios rawMode;
bool modeChanged = false;

void OnEndRequest(int signal) { endRequest = signal; }

void Catch(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Ctrl+Z: the terminal as it was while the tool is stopped, raw again when
// it goes on.
void OnSuspend(int) {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  Catch(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnContinue(int) {
  tcsetattr(STDIN_FILENO, TCSANOW, &rawMode);
  Catch(SIGTSTP, OnSuspend);
}
}  // namespace

double NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) != 0; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

// Opened without waiting and without becoming the controlling terminal,
// and closed again before anything is written.
bool IsTerminal(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  int descriptor = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return false;
  bool terminal = isatty(descriptor) != 0;
  close(descriptor);
  return terminal;
}

static int TerminalColumns(int descriptor) {
  winsize size;
  if (!isatty(descriptor) || ioctl(descriptor, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}
int StandardOutputColumns() { return TerminalColumns(STDOUT_FILENO); }
int StandardErrorColumns() { return TerminalColumns(STDERR_FILENO); }

// SIGPIPE too: a reader that goes away ends the tool as it would by
// default, but only once the tool has put its files away; the write it
// broke then fails with EPIPE.
void CatchEndRequests() {
  const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  for (int signal : caught) Catch(signal, OnEndRequest);
}

void EndAsRequested() {
  int signal = endRequest != 0 ? endRequest : SIGTERM;
  KeysStop();
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  _exit(128 + signal);  // not reached: the signal ends the process
}

// Raw mode: keys arrive one at a time as they are pressed, without echo;
// Ctrl+C still sends SIGINT, Ctrl+Z still stops the tool. Reads do not wait.
bool KeysStart() {
  if (!StandardInputIsTerminal() || tcgetattr(STDIN_FILENO, &savedMode) != 0) return false;
  rawMode = savedMode;
  rawMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  rawMode.c_cc[VMIN] = 0;
  rawMode.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &rawMode) != 0) return false;
  if (!modeChanged) std::atexit(KeysStop);
  modeChanged = true;
  Catch(SIGTSTP, OnSuspend);
  Catch(SIGCONT, OnContinue);
  return true;
}

void KeysStop() {
  if (!modeChanged) return;
  Catch(SIGTSTP, SIG_DFL);
  Catch(SIGCONT, SIG_DFL);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
}

// Reads only what is there: the terminal is in its own mode for a moment
// around a Ctrl+Z, and a read begun then would wait for a whole line.
namespace {
constexpr int ESCAPE = 0x1B;
constexpr int SEQUENCE_WAIT_MS = 5;  // the rest of an arrow key's sequence arrives with its escape

// The next byte on the terminal within wait milliseconds; -1 when none.
int ByteWithin(int wait) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  unsigned char key;
  if (poll(&input, 1, wait) != 1 || (input.revents & POLLIN) == 0) return -1;
  return read(STDIN_FILENO, &key, 1) == 1 ? key : -1;
}
}  // namespace

// The arrows come as ESC [ A to D (or ESC O A to D); an escape alone is a key of its own.
int NextKey() {
  int key = ByteWithin(0);
  if (key != ESCAPE) return key;
  int second = ByteWithin(SEQUENCE_WAIT_MS);
  if (second != '[' && second != 'O') return ESCAPE;
  switch (ByteWithin(SEQUENCE_WAIT_MS)) {
    case 'A': return KEY_UP;
    case 'B': return KEY_DOWN;
    case 'C': return KEY_RIGHT;
    case 'D': return KEY_LEFT;
    default: return -1;  // another function key
  }
}

void SleepMilliseconds(int ms) {
  timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&wait, nullptr);
}

#endif
