// Turns one console input record into what DOS direct console input gives
// for that key on a PC keyboard: nothing, a character, or 00h and a scan
// code. It knows nothing of windows.h, so that it can be tested anywhere;
// the values below are the Win32 console's own, and the Windows layer
// checks them against its headers.
#pragma once

#include <stdint.h>

// dwControlKeyState's bits.
constexpr uint32_t right_alt_pressed = 0x0001;
constexpr uint32_t left_alt_pressed = 0x0002;
constexpr uint32_t right_ctrl_pressed = 0x0004;
constexpr uint32_t left_ctrl_pressed = 0x0008;
constexpr uint32_t shift_pressed = 0x0010;
constexpr uint32_t enhanced_key = 0x0100;

// A KEY_EVENT_RECORD, less the repeat count: every record is one key.
struct KeyRecord {
    bool key_down;
    uint16_t virtual_key;
    uint16_t scan_code;
    char16_t character;
    uint32_t control_state;
};

struct DosKey {
    enum Kind : uint8_t {
        none,       // no key: a release, a lone Shift, Ctrl or Alt, a key DOS ignores
        typed,      // the record's own character, in the console's code page
        character,  // code is the character, the same in every code page
        extended,   // code is the scan code, given after a 00h (00h for Ctrl-Break)
    };
    Kind kind;
    uint8_t code;
};

DosKey dos_key(const KeyRecord& record);
