// The DOS services on Win32: handles 0 to 2 are the standard handles, and
// the keyboard is standard input: the console's key records, or the bytes
// of a file, a device or a pipe.
#include "console/hosted/layer.h"
#include "console/services.h"
#include "console/windows/console.h"
#include "console/windows/key_table.h"

static_assert(right_alt_pressed == RIGHT_ALT_PRESSED && left_alt_pressed == LEFT_ALT_PRESSED &&
                  right_ctrl_pressed == RIGHT_CTRL_PRESSED && left_ctrl_pressed == LEFT_CTRL_PRESSED &&
                  shift_pressed == SHIFT_PRESSED && enhanced_key == ENHANCED_KEY,
              "the key table's modifier bits are the console's");

namespace {

// An empty poll that follows an empty poll waits for input, so a program
// polling an empty keyboard sleeps. A key or a signal wakes it at once;
// the bound is for a pipe, which cannot be waited on and is looked at ten
// times a second, and for a console that failed to signal its input.
constexpr DWORD idle_wait_ms = 100;

// DOS's standard handles: input, output, error. AUX (3) and PRN (4) have
// nothing behind them here.
HANDLE standard_handle(uint16_t handle) {
    switch (handle) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return INVALID_HANDLE_VALUE;
    }
}

KeyArrival give(KeyBytes& key, const uint8_t* bytes, int count) {
    key.count = uint8_t(count);
    for (int i = 0; i != count; ++i) key.bytes[i] = bytes[i];
    return KeyArrival::key;
}

KeyArrival give_character(KeyBytes& key, uint8_t character) { return give(key, &character, 1); }

KeyArrival give_extended(KeyBytes& key, uint8_t scan_code) {
    const uint8_t bytes[2] = {0, scan_code};
    return give(key, bytes, 2);
}

KeyRecord key_record_of(const KEY_EVENT_RECORD& event) {
    return {event.bKeyDown != FALSE, event.wVirtualKeyCode, event.wVirtualScanCode,
            static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
}

// Takes records off the input buffer one at a time, up to and including
// the first that is a key; what comes after it stays. An input buffer that
// fails to give its records can give no key either: the wait ends rather
// than polling it for ever.
KeyArrival next_console_key(KeyBytes& key) {
    INPUT_RECORD record;
    DWORD count = 0;
    for (;;) {
        if (!PeekConsoleInputW(windows_console.input, &record, 1, &count)) return KeyArrival::ended;
        if (count != 1) return KeyArrival::nothing;
        if (!ReadConsoleInputW(windows_console.input, &record, 1, &count) || count != 1)
            return KeyArrival::ended;
        if (record.EventType != KEY_EVENT) continue;
        const DosKey dos = dos_key(key_record_of(record.Event.KeyEvent));
        switch (dos.kind) {
        case DosKey::character: return give_character(key, dos.code);
        case DosKey::extended: return give_extended(key, dos.code);
        case DosKey::typed: {
            const wchar_t unit = record.Event.KeyEvent.uChar.UnicodeChar;
            char bytes[sizeof key.bytes];
            const int length =
                WideCharToMultiByte(GetConsoleCP(), 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
            if (length > 0 && length <= int(sizeof bytes))
                return give(key, reinterpret_cast<const uint8_t*>(bytes), length);
            break;
        }
        case DosKey::none: break;
        }
    }
}

// A byte of a file or device, or of a pipe once it has one.
KeyArrival next_stream_byte(KeyBytes& key) {
    const HANDLE input = windows_console.input;
    if (windows_console.input_kind == InputKind::pipe) {
        DWORD waiting = 0;
        // A failure: the writer has closed its end.
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) return KeyArrival::ended;
        if (waiting == 0) return KeyArrival::nothing;
    }
    uint8_t byte = 0;
    DWORD count = 0;
    if (!ReadFile(input, &byte, 1, &count, nullptr) || count != 1) return KeyArrival::ended;
    return give_character(key, byte);
}

// Sleeps until input may be there, a signal comes, or the idle wait is up.
void wait_for_input() {
    if (windows_console.input_kind == InputKind::console) {
        const HANDLE wakers[2] = {windows_console.input, windows_console.wake};
        WaitForMultipleObjects(2, wakers, FALSE, idle_wait_ms);
    } else {
        WaitForSingleObject(windows_console.wake, idle_wait_ms);
    }
}

}  // namespace

HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    // One WriteFile, even of 0 bytes, and no retry: what it did is what the
    // caller sees. Win32's low error codes are DOS's.
    DWORD written = 0;
    if (!WriteFile(standard_handle(handle), bytes, count, &written, nullptr))
        return {static_cast<uint16_t>(GetLastError()), true};
    return {static_cast<uint16_t>(written), false};
}

KeyArrival next_key(bool after_empty_poll, KeyBytes& key) {
    // Ctrl-Break's key is 00h 00h; a Ctrl-C that came as a signal is 03h.
    if (const LONG signalled = InterlockedExchange(&signalled_key, no_signalled_key))
        return signalled == signalled_ctrl_break ? give_extended(key, 0) : give_character(key, 0x03);
    if (windows_console.input_kind == InputKind::none) return KeyArrival::ended;
    if (after_empty_poll) wait_for_input();
    return windows_console.input_kind == InputKind::console ? next_console_key(key)
                                                            : next_stream_byte(key);
}

HandleKind handle_kind(uint16_t handle) {
    // A disk file is a DOS file; a console, NUL, a pipe or a port is a
    // device, since more input may still come.
    const DWORD type = GetFileType(standard_handle(handle));
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return HandleKind::not_open;
    return type == FILE_TYPE_DISK ? HandleKind::file : HandleKind::device;
}

void dos_terminate(uint8_t return_code) {
    restore_console_modes();
    // Output is unbuffered, so there is nothing to flush.
    ExitProcess(return_code);
}

InputReadiness input_readiness(uint16_t handle) {
    // A disk file is ready while its file pointer is short of its size; a
    // console while it holds an input record, a pipe while it holds a byte,
    // NUL and other character devices always.
    const HANDLE file = standard_handle(handle);
    DWORD events = 0;
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        LARGE_INTEGER offset{};
        LARGE_INTEGER size{};
        if (!SetFilePointerEx(file, offset, &offset, FILE_CURRENT) || !GetFileSizeEx(file, &size))
            return InputReadiness::not_open;
        return offset.QuadPart < size.QuadPart ? InputReadiness::ready : InputReadiness::not_ready;
    }
    case FILE_TYPE_PIPE:
        if (!PeekNamedPipe(file, nullptr, 0, nullptr, &events, nullptr)) return InputReadiness::not_open;
        return events != 0 ? InputReadiness::ready : InputReadiness::not_ready;
    case FILE_TYPE_CHAR:
        if (GetNumberOfConsoleInputEvents(file, &events))
            return events != 0 ? InputReadiness::ready : InputReadiness::not_ready;
        return InputReadiness::ready;
    default: return InputReadiness::not_open;
    }
}
