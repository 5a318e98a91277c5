// The program: one fixed, captionless dialog that plays the embedded song
// from the moment it opens until the process ends. The dialog procedure
// handles four messages and returns 0 for every message.
#include "platform/window.h"
#include "player/player_control.h"
#include "resources/resource_ids.h"
// The title and the information text, made from the build's inputs.
#include "program_text.h"

namespace {

constexpr BYTE WINDOW_OPACITY = 204;       // of 255
constexpr WPARAM MOVE_BY_CAPTION = 0xF012;  // SC_MOVE with the caption hit code

HINSTANCE instance;

void SetOpacity(HWND window) { SetLayeredWindowAttributes(window, 0, WINDOW_OPACITY, LWA_ALPHA); }

// The banner and the frame let presses through, so every press that is not
// on a button drags the window.
void DragWindow(HWND window) {
  SetOpacity(window);
  ReleaseCapture();
  SendMessageA(window, WM_SYSCOMMAND, MOVE_BY_CAPTION, 0);
}

// Ends the process at once with exit code 0; the process exit ends the
// music's thread and device. A close request (Alt+F4) does the same as
// "Close" rather than ending the dialog: an information box's own loop runs
// inside this procedure, so an ended dialog would return, and the music stop,
// only once every box was answered.
void Close() { ExitProcess(0); }

// The whole first parameter is compared, so only a click (notification 0)
// acts; Enter, Escape and every other command are ignored.
void Command(WPARAM command) {
  if (command == BUTTON_INFO) {
    MessageBoxA(nullptr, INFORMATION_TEXT, PROGRAM_TITLE, MB_OK | MB_ICONINFORMATION);
  } else if (command == BUTTON_CLOSE) {
    Close();
  }
}

// The music's result is not looked at: without it the window works silently.
void Initialise(HWND window) {
  SetOpacity(window);
  MusicStart(MAKEINTRESOURCEA(SONG_MAIN), reinterpret_cast<uintptr_t>(instance), 0);
  HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(ICON_MAIN));
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SetWindowTextA(window, PROGRAM_TITLE);
}

INT_PTR CALLBACK MainDialog(HWND window, UINT message, WPARAM first, LPARAM /*second*/) {
  if (message == WM_LBUTTONDOWN) DragWindow(window);
  else if (message == WM_COMMAND) Command(first);
  else if (message == WM_INITDIALOG) Initialise(window);
  else if (message == WM_CLOSE) Close();
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  instance = GetModuleHandleA(nullptr);
  InitCommonControls();
  DialogBoxParamA(instance, MAKEINTRESOURCEA(DIALOG_MAIN), nullptr, MainDialog, 0);
  ExitProcess(0);
}
