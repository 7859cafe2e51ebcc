// The console's preparation and its restoration, also when the console
// is closed or the user logs off while the program waits.
#include "console/windows/console.h"

WindowsConsole windows_console;
volatile LONG signalled_key;

namespace {

// Ctrl-C must be a key record, never a signal; VT input would turn the
// cursor and function keys into escape sequences.
constexpr DWORD modes_taken_off = ENABLE_PROCESSED_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT;

DWORD input_mode_found;
volatile LONG input_mode_changed;

// Runs on a thread of its own. Ctrl-Break is always a signal, and Ctrl-C
// is one when it does not come through the input buffer: both become keys,
// and the program goes on. Closing the console, logging off and shutting
// down end the program, after the modes are back.
BOOL WINAPI control_handler(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        InterlockedExchange(&signalled_key, signalled_ctrl_c);
        SetEvent(windows_console.wake);
        return TRUE;
    case CTRL_BREAK_EVENT:
        InterlockedExchange(&signalled_key, signalled_ctrl_break);
        SetEvent(windows_console.wake);
        return TRUE;
    default:
        restore_console_modes();
        return FALSE;
    }
}

// GetConsoleMode answers for a screen buffer too; only an input buffer
// counts its input events.
InputKind kind_of_input(HANDLE input) {
    DWORD mode = 0, events = 0;
    if (GetConsoleMode(input, &mode))
        return GetNumberOfConsoleInputEvents(input, &events) ? InputKind::console : InputKind::none;
    return GetFileType(input) == FILE_TYPE_PIPE ? InputKind::pipe : InputKind::stream;
}

}  // namespace

void prepare_console() {
    WindowsConsole& console = windows_console;
    console.input = GetStdHandle(STD_INPUT_HANDLE);
    console.input_kind = kind_of_input(console.input);
    console.screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    console.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    SetConsoleCtrlHandler(control_handler, TRUE);
    // Set at once, so that keys typed ahead stay in the buffer as they are.
    if (console.input_kind == InputKind::console && GetConsoleMode(console.input, &input_mode_found)) {
        const DWORD mode = input_mode_found & ~modes_taken_off;
        if (mode != input_mode_found && SetConsoleMode(console.input, mode))
            InterlockedExchange(&input_mode_changed, 1);
    }
}

void restore_console_modes() {
    if (InterlockedExchange(&input_mode_changed, 0))
        SetConsoleMode(windows_console.input, input_mode_found);
}
