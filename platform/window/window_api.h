// Linux stand-ins for the Windows window calls the program makes: the modal
// dialog from a template, its messages, message boxes, icons, the window
// title, opacity and the move by the caption. They are drawn with GTK 3 in
// the library brantwell_window; nothing here needs GTK to compile against.
#pragma once

#include "platform/system/win_api.h"

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef char* LPSTR;
typedef DWORD COLORREF;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
struct WindowRecord;
typedef WindowRecord* HWND;
struct IconRecord;
typedef IconRecord* HICON;

#define CALLBACK
typedef INT_PTR (*DLGPROC)(HWND window, UINT message, WPARAM first, LPARAM second);

#define LOWORD(l) (static_cast<WORD>(static_cast<uintptr_t>(l) & 0xFFFF))
#define HIWORD(l) (static_cast<WORD>((static_cast<uintptr_t>(l) >> 16) & 0xFFFF))
#define MAKEWPARAM(low, high) (static_cast<WPARAM>(static_cast<WORD>(low) | static_cast<DWORD>(static_cast<WORD>(high)) << 16))
#define MAKELPARAM(low, high) (static_cast<LPARAM>(static_cast<int32_t>(MAKEWPARAM(low, high))))

// Resource types beyond those the player uses.
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Messages, with the parameters our dialogs send.
#define WM_CLOSE 0x0010u
#define WM_SETICON 0x0080u
#define WM_INITDIALOG 0x0110u      // first: the first tab stop; second: the dialog's parameter
#define WM_COMMAND 0x0111u         // first: MAKEWPARAM(id, notification); second: the control
#define WM_SYSCOMMAND 0x0112u      // first: the command (low four bits: its hit code)
#define WM_LBUTTONDOWN 0x0201u     // first: MK_LBUTTON; second: MAKELPARAM(x, y) in the client area
#define MK_LBUTTON 0x0001u
#define BN_CLICKED 0u
#define SC_MOVE 0xF010u
#define SC_CLOSE 0xF060u
#define HTCAPTION 2u
#define IDOK 1
#define IDCANCEL 2
#define ICON_SMALL 0
#define ICON_BIG 1
#define LWA_ALPHA 0x00000002u

// Message boxes: the button and icon flags we know.
#define MB_OK 0x00000000u
#define MB_ICONINFORMATION 0x00000040u

// Window styles of dialog templates.
#define WS_VISIBLE 0x10000000u
#define WS_BORDER 0x00800000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_CLIENTEDGE 0x00000200u
#define BS_TYPEMASK 0x0000000Fu
#define BS_PUSHBUTTON 0x00000000u
#define BS_DEFPUSHBUTTON 0x00000001u
#define BS_GROUPBOX 0x00000007u
#define SS_TYPEMASK 0x0000001Fu
#define SS_BITMAP 0x0000000Eu
#define SS_CENTERIMAGE 0x00000200u

// The program's entry, called by the platform's main.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// Runs the dialog of template `name` as a modal dialog with procedure
// `procedure` until EndDialog; returns EndDialog's result, or -1 when the
// template cannot be read or there is no display. The dialog opens centred
// on the screen, whatever its template's place and owner.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC procedure, LPARAM parameter);
BOOL EndDialog(HWND dialog, INT_PTR result);

// Calls the window's procedure, then does what the system does by default
// for the message: WM_SYSCOMMAND SC_MOVE starts the window manager's move
// with the pointer, SC_CLOSE sends WM_CLOSE, WM_SETICON sets the icon,
// WM_CLOSE posts the command IDCANCEL.
LRESULT SendMessageA(HWND window, UINT message, WPARAM first, LPARAM second);

BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags);
BOOL ReleaseCapture();
BOOL SetWindowTextA(HWND window, LPCSTR text);

// The icon of icon group `name` among the program's resources, or null.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// Shows a message box, centred on the screen, and returns IDOK when it is
// dismissed; other windows of the program go on working meanwhile, so
// several boxes may be open. Returns 0 when there is no display.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

void InitCommonControls();

// Ends the process at once with `code`: no clean-up, other threads included.
[[noreturn]] void ExitProcess(UINT code);
