// The Win32 console that the services stand on: what standard input is,
// the screen buffer the video BIOS draws on, the input modes the run
// changes, found and set once at start and given back at the end, and the
// control handler that turns Ctrl-C and Ctrl-Break signals into keys.
#pragma once

#ifndef _WIN32
#error "console/windows is built for Win32 (mingw-w64)"
#endif

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <stdint.h>

enum class InputKind : uint8_t {
    console,  // a console's input buffer: key records
    pipe,     // bytes that may still come; never read before they are there
    stream,   // a file, NUL, or anything else read a byte at a time
    none,     // a console's screen buffer, which can give no key
};

struct WindowsConsole {
    HANDLE input;
    InputKind input_kind;
    // CONOUT$, the active screen buffer, whatever standard output is; or
    // INVALID_HANDLE_VALUE when the process has no console.
    HANDLE screen;
    // Set by the control handler's thread, so that a wait for input ends.
    HANDLE wake;
};
extern WindowsConsole windows_console;

// What Ctrl-C and Ctrl-Break, which arrive as signals, give as keys. The
// control handler's thread sets it; the keyboard takes it.
enum SignalledKey : LONG { no_signalled_key, signalled_ctrl_c, signalled_ctrl_break };
extern volatile LONG signalled_key;

// Finds standard input and the screen buffer, takes Ctrl-C and VT input
// off the console's input modes, and installs the control handler.
void prepare_console();
// Gives back the input modes as they were found; idempotent.
void restore_console_modes();
