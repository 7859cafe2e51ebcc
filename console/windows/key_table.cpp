// The PC keyboard's codes, as the BIOS gives them to DOS, for the keys and
// combinations a Win32 console reports. Where modifiers are combined, Alt
// wins over Ctrl and Ctrl over Shift, as in the BIOS.
#include "console/windows/key_table.h"

namespace {

// A table entry: no key, the record's own character, a fixed character, or
// 00h and a scan code.
using Entry = uint16_t;
constexpr Entry no = 0x000;
constexpr Entry own = 0x100;
constexpr Entry character(uint8_t code) { return Entry(0x200 | code); }
constexpr Entry scan(uint8_t code) { return Entry(0x300 | code); }

DosKey key_of(Entry entry, char16_t typed_character) {
    const uint8_t code = uint8_t(entry & 0xFF);
    switch (entry >> 8) {
    case 1: return typed_character == 0 ? DosKey{DosKey::none, 0} : DosKey{DosKey::typed, 0};
    case 2: return {DosKey::character, code};
    case 3: return {DosKey::extended, code};
    default: return {DosKey::none, 0};
    }
}

// The grey cursor keys report ENHANCED_KEY; the same keys on the keypad,
// with Num Lock off, do not.
enum Where : uint8_t { anywhere, grey, keypad };

struct Row {
    uint8_t virtual_key;
    Where where;
    Entry plain, shift, ctrl, alt;
};

// Alt with a keypad key composes a character by its number, which comes
// with the release of Alt: the key itself is none.
constexpr Row rows[] = {
    {0x03, anywhere, scan(0x00), scan(0x00), scan(0x00), scan(0x00)},  // Ctrl-Break
    {0x08, anywhere, character(0x08), character(0x08), character(0x7F), scan(0x0E)},  // Backspace
    {0x09, anywhere, character(0x09), scan(0x0F), scan(0x94), scan(0xA5)},  // Tab
    {0x0D, grey, character(0x0D), character(0x0D), character(0x0A), scan(0xA6)},  // keypad Enter
    {0x0D, keypad, character(0x0D), character(0x0D), character(0x0A), scan(0x1C)},  // Enter
    {0x1B, anywhere, character(0x1B), character(0x1B), character(0x1B), scan(0x01)},  // Esc
    {0x24, grey, scan(0x47), scan(0x47), scan(0x77), scan(0x97)},  // Home
    {0x26, grey, scan(0x48), scan(0x48), scan(0x8D), scan(0x98)},  // Up
    {0x21, grey, scan(0x49), scan(0x49), scan(0x84), scan(0x99)},  // PgUp
    {0x25, grey, scan(0x4B), scan(0x4B), scan(0x73), scan(0x9B)},  // Left
    {0x27, grey, scan(0x4D), scan(0x4D), scan(0x74), scan(0x9D)},  // Right
    {0x23, grey, scan(0x4F), scan(0x4F), scan(0x75), scan(0x9F)},  // End
    {0x28, grey, scan(0x50), scan(0x50), scan(0x91), scan(0xA0)},  // Down
    {0x22, grey, scan(0x51), scan(0x51), scan(0x76), scan(0xA1)},  // PgDn
    {0x2D, grey, scan(0x52), scan(0x52), scan(0x92), scan(0xA2)},  // Ins
    {0x2E, grey, scan(0x53), scan(0x53), scan(0x93), scan(0xA3)},  // Del
    // The keypad with Num Lock off: Shift gives its digit.
    {0x24, keypad, scan(0x47), character('7'), scan(0x77), no},  // keypad 7, Home
    {0x26, keypad, scan(0x48), character('8'), scan(0x8D), no},  // keypad 8, Up
    {0x21, keypad, scan(0x49), character('9'), scan(0x84), no},  // keypad 9, PgUp
    {0x25, keypad, scan(0x4B), character('4'), scan(0x73), no},  // keypad 4, Left
    {0x0C, keypad, scan(0x4C), character('5'), scan(0x8F), no},  // keypad 5
    {0x27, keypad, scan(0x4D), character('6'), scan(0x74), no},  // keypad 6, Right
    {0x23, keypad, scan(0x4F), character('1'), scan(0x75), no},  // keypad 1, End
    {0x28, keypad, scan(0x50), character('2'), scan(0x91), no},  // keypad 2, Down
    {0x22, keypad, scan(0x51), character('3'), scan(0x76), no},  // keypad 3, PgDn
    {0x2D, keypad, scan(0x52), character('0'), scan(0x92), no},  // keypad 0, Ins
    {0x2E, keypad, scan(0x53), character('.'), scan(0x93), no},  // keypad ., Del
    // The keypad with Num Lock on.
    {0x67, anywhere, own, own, scan(0x77), no},  // keypad 7
    {0x68, anywhere, own, own, scan(0x8D), no},  // keypad 8
    {0x69, anywhere, own, own, scan(0x84), no},  // keypad 9
    {0x64, anywhere, own, own, scan(0x73), no},  // keypad 4
    {0x65, anywhere, own, own, scan(0x8F), no},  // keypad 5
    {0x66, anywhere, own, own, scan(0x74), no},  // keypad 6
    {0x61, anywhere, own, own, scan(0x75), no},  // keypad 1
    {0x62, anywhere, own, own, scan(0x91), no},  // keypad 2
    {0x63, anywhere, own, own, scan(0x76), no},  // keypad 3
    {0x60, anywhere, own, own, scan(0x92), no},  // keypad 0
    {0x6E, anywhere, own, own, scan(0x93), no},  // keypad .
    {0x6A, anywhere, own, own, scan(0x96), scan(0x37)},  // keypad *
    {0x6D, anywhere, own, own, scan(0x8E), scan(0x4A)},  // keypad -
    {0x6B, anywhere, own, own, scan(0x90), scan(0x4E)},  // keypad +
    {0x6F, anywhere, own, own, scan(0x95), scan(0xA4)},  // keypad /
    {0x70, anywhere, scan(0x3B), scan(0x54), scan(0x5E), scan(0x68)},  // F1
    {0x71, anywhere, scan(0x3C), scan(0x55), scan(0x5F), scan(0x69)},  // F2
    {0x72, anywhere, scan(0x3D), scan(0x56), scan(0x60), scan(0x6A)},  // F3
    {0x73, anywhere, scan(0x3E), scan(0x57), scan(0x61), scan(0x6B)},  // F4
    {0x74, anywhere, scan(0x3F), scan(0x58), scan(0x62), scan(0x6C)},  // F5
    {0x75, anywhere, scan(0x40), scan(0x59), scan(0x63), scan(0x6D)},  // F6
    {0x76, anywhere, scan(0x41), scan(0x5A), scan(0x64), scan(0x6E)},  // F7
    {0x77, anywhere, scan(0x42), scan(0x5B), scan(0x65), scan(0x6F)},  // F8
    {0x78, anywhere, scan(0x43), scan(0x5C), scan(0x66), scan(0x70)},  // F9
    {0x79, anywhere, scan(0x44), scan(0x5D), scan(0x67), scan(0x71)},  // F10
    {0x7A, anywhere, scan(0x85), scan(0x87), scan(0x89), scan(0x8B)},  // F11
    {0x7B, anywhere, scan(0x86), scan(0x88), scan(0x8A), scan(0x8C)},  // F12
};

const Row* row_of(const KeyRecord& record) {
    const Where side = (record.control_state & enhanced_key) ? grey : keypad;
    for (const Row& row : rows) {
        if (row.virtual_key == record.virtual_key && (row.where == anywhere || row.where == side))
            return &row;
    }
    return nullptr;
}

// With Alt, the keys of the main block give 00h and a code of their own:
// the letters and punctuation their scan code, the digit row 78h on.
uint8_t alt_scan_code(uint16_t virtual_key) {
    // A to Z, as the keys lie on a US keyboard.
    constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (virtual_key >= 'A' && virtual_key <= 'Z') return letters[virtual_key - 'A'];
    if (virtual_key >= '1' && virtual_key <= '9') return uint8_t(0x78 + virtual_key - '1');
    switch (virtual_key) {
    case '0': return 0x81;
    case 0xBD: return 0x82;  // -
    case 0xBB: return 0x83;  // =
    case 0xDB: return 0x1A;  // [
    case 0xDD: return 0x1B;  // ]
    case 0xBA: return 0x27;  // ;
    case 0xDE: return 0x28;  // '
    case 0xC0: return 0x29;  // `
    case 0xDC: return 0x2B;  // backslash
    case 0xBC: return 0x33;  // ,
    case 0xBE: return 0x34;  // .
    case 0xBF: return 0x35;  // /
    default: return 0;
    }
}

constexpr uint16_t alt_key = 0x12;
constexpr uint16_t key_2 = '2';

}  // namespace

DosKey dos_key(const KeyRecord& record) {
    const bool alt = record.control_state & (left_alt_pressed | right_alt_pressed);
    const bool ctrl = record.control_state & (left_ctrl_pressed | right_ctrl_pressed);
    const bool shift = record.control_state & shift_pressed;
    if (!record.key_down) {
        // A character composed with Alt on the keypad comes as Alt's release.
        const bool composed = record.virtual_key == alt_key && record.character != 0;
        return composed ? DosKey{DosKey::typed, 0} : DosKey{DosKey::none, 0};
    }
    if (const Row* row = row_of(record)) {
        const Entry entry = alt ? row->alt : ctrl ? row->ctrl : shift ? row->shift : row->plain;
        return key_of(entry, record.character);
    }
    // AltGr is Ctrl with Alt; what it types is an ordinary character.
    const bool alt_graph = alt && ctrl && record.character != 0;
    if (alt && !alt_graph) {
        if (const uint8_t code = alt_scan_code(record.virtual_key)) return {DosKey::extended, code};
    }
    // Ctrl-2 is Ctrl-@, the NUL character, which the BIOS gives as 00h 03h.
    if (ctrl && !alt && record.virtual_key == key_2) return {DosKey::extended, 0x03};
    return key_of(own, record.character);
}
