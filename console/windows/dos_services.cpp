// The DOS services on Win32: handles 0 to 2 are the standard handles, the
// keyboard is standard input, the PSP is windows_psp, and the memory block
// is the process.
#include "console/services.h"
#include "console/temporaries.h"
#include "console/windows/key_table.h"
#include "console/windows/windows_console.h"

static_assert(right_alt_pressed == RIGHT_ALT_PRESSED && left_alt_pressed == LEFT_ALT_PRESSED &&
                  right_ctrl_pressed == RIGHT_CTRL_PRESSED && left_ctrl_pressed == LEFT_CTRL_PRESSED &&
                  shift_pressed == SHIFT_PRESSED && enhanced_key == ENHANCED_KEY,
              "the key table's modifier bits are the console's");

namespace {

constexpr uint16_t invalid_handle = 6;
constexpr uint8_t end_of_input = 0x1A;  // Ctrl-Z, what DOS gives at the end of a redirected input
// An empty poll that follows an empty poll waits for input, so a program
// polling an empty keyboard sleeps. A key or a signal wakes it at once;
// the bound is for a pipe, which cannot be waited on and is looked at ten
// times a second, and for a console that failed to signal its input.
constexpr DWORD idle_wait_ms = 100;

// The block holds the PSP alone, as on the host: code, data and stack
// belong to the Win32 process.
constexpr uint16_t windows_psp_segment = 0x1000;
constexpr uint16_t windows_program_paragraphs = sizeof windows_psp / 16;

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

// The bytes of a key that are still to come: a scan code after 00h, or
// the rest of a character that takes more than one byte in its code page.
struct Pending {
    uint8_t bytes[4];
    uint8_t count;
    uint8_t next;
};
Pending pending;
bool last_poll_empty;
bool input_ended;

ConsoleInput give(const uint8_t* bytes, int count) {
    for (int i = 1; i < count; ++i) pending.bytes[i - 1] = bytes[i];
    pending.count = uint8_t(count - 1);
    pending.next = 0;
    return {bytes[0], true};
}

ConsoleInput give_extended(uint8_t scan_code) {
    const uint8_t bytes[2] = {0, scan_code};
    return give(bytes, 2);
}

KeyRecord key_record_of(const KEY_EVENT_RECORD& event) {
    return {event.bKeyDown != FALSE, event.wVirtualKeyCode, event.wVirtualScanCode,
            static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState};
}

// Takes records off the input buffer one at a time, up to and including
// the first that is a key; what comes after it stays.
ConsoleInput next_console_key() {
    INPUT_RECORD record;
    DWORD count = 0;
    while (PeekConsoleInputW(windows_console.input, &record, 1, &count) && count == 1) {
        if (!ReadConsoleInputW(windows_console.input, &record, 1, &count) || count != 1) break;
        if (record.EventType != KEY_EVENT) continue;
        const DosKey key = dos_key(key_record_of(record.Event.KeyEvent));
        switch (key.kind) {
        case DosKey::character: return {key.code, true};
        case DosKey::extended: return give_extended(key.code);
        case DosKey::typed: {
            const wchar_t unit = record.Event.KeyEvent.uChar.UnicodeChar;
            char bytes[sizeof pending.bytes + 1];
            const int length =
                WideCharToMultiByte(GetConsoleCP(), 0, &unit, 1, bytes, sizeof bytes, nullptr, nullptr);
            if (length > 0 && length <= int(sizeof bytes))
                return give(reinterpret_cast<const uint8_t*>(bytes), length);
            break;
        }
        case DosKey::none: break;
        }
    }
    return {0, false};
}

// A byte of a file or device, or of a pipe once it has one.
ConsoleInput next_stream_byte() {
    const HANDLE input = windows_console.input;
    if (windows_console.input_kind == InputKind::pipe) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr)) {
            input_ended = true;  // the writer has closed its end
            return {end_of_input, true};
        }
        if (waiting == 0) return {0, false};
    }
    uint8_t byte = 0;
    DWORD count = 0;
    if (!ReadFile(input, &byte, 1, &count, nullptr) || count != 1) {
        input_ended = true;
        return {end_of_input, true};
    }
    return {byte, true};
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

ConsoleInput signalled_key_input(LONG key) {
    if (key == signalled_ctrl_break) return give_extended(0);
    return {0x03, true};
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

ConsoleInput dos_direct_console_input() {
    if (pending.next != pending.count) return {pending.bytes[pending.next++], true};
    if (const LONG key = InterlockedExchange(&signalled_key, no_signalled_key))
        return signalled_key_input(key);
    if (input_ended) return {end_of_input, true};
    if (last_poll_empty) wait_for_input();
    const ConsoleInput input = windows_console.input_kind == InputKind::console
        ? next_console_key() : next_stream_byte();
    last_poll_empty = !input.ready;
    return input;
}

DeviceInformation dos_device_information(uint16_t handle) {
    // A disk file is a DOS file; a console, NUL, a pipe or a port is a
    // device, since more input may still come.
    constexpr uint16_t device = 0x0080;
    constexpr uint16_t file_on_drive_a = 0x0000;
    const DWORD type = GetFileType(standard_handle(handle));
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return {invalid_handle, true};
    return {type == FILE_TYPE_DISK ? file_on_drive_a : device, false};
}

void dos_resize_memory_block(uint16_t, uint16_t) {
    // Nothing to give back: the Win32 process owns its memory.
}

void dos_terminate(uint8_t return_code) {
    restore_console_modes();
    // Output is unbuffered, so there is nothing to flush.
    ExitProcess(return_code);
}

uint16_t psp_segment() { return windows_psp_segment; }

uint8_t psp_byte(uint8_t offset) { return windows_psp[offset]; }

void psp_copy(uint8_t offset, uint8_t count, char* destination) {
    for (uint8_t i = 0; i != count; ++i) destination[i] = char(windows_psp[offset + i]);
}

uint16_t program_paragraphs() { return windows_program_paragraphs; }

// The tail's copy is a static buffer and the process ends after one run:
// temporaries need no count.
void temporary_made() {}
void temporary_released() {}

uint8_t dos_input_status(uint16_t handle) {
    // A disk file is ready while its file pointer is short of its size; a
    // console while it holds an input record, a pipe while it holds a byte,
    // NUL and other character devices always. A failed query gives what
    // DOS leaves in AL then: the invalid handle's code, which reads as
    // ready.
    constexpr uint8_t not_ready = 0x00;
    constexpr uint8_t ready = 0xFF;
    constexpr uint8_t invalid_handle_error = 6;
    const DWORD standard_handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (handle >= sizeof standard_handles / sizeof standard_handles[0]) return invalid_handle_error;
    const HANDLE file = GetStdHandle(standard_handles[handle]);
    DWORD events = 0;
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        LARGE_INTEGER offset{};
        LARGE_INTEGER size{};
        if (!SetFilePointerEx(file, offset, &offset, FILE_CURRENT) || !GetFileSizeEx(file, &size))
            return invalid_handle_error;
        return offset.QuadPart < size.QuadPart ? ready : not_ready;
    }
    case FILE_TYPE_PIPE:
        if (!PeekNamedPipe(file, nullptr, 0, nullptr, &events, nullptr)) return invalid_handle_error;
        return events != 0 ? ready : not_ready;
    case FILE_TYPE_CHAR:
        if (GetNumberOfConsoleInputEvents(file, &events)) return events != 0 ? ready : not_ready;
        return ready;
    default: return invalid_handle_error;
    }
}
