// The xterm, VT and Linux console forms of the keys a PC keyboard gives as
// 00h and a scan code, and the bytes that make up one key otherwise.
#include "console/host/key_decoder.h"

namespace {

constexpr uint8_t escape = 0x1B;

// A lone Escape, an Alt-key and every sequence not known here.
constexpr DecodedKey escape_key{DecodedKey::ordinary, escape};
constexpr DecodedKey read_more{DecodedKey::needs_more, 0};

constexpr DecodedKey scan(uint8_t code) { return {DecodedKey::extended, code}; }

// The final letter of the CSI and SS3 forms; parameters before it are
// modifiers, which do not change the key.
DecodedKey lettered_key(uint8_t final_byte) {
    switch (final_byte) {
    case 'A': return scan(0x48);  // Up
    case 'B': return scan(0x50);  // Down
    case 'C': return scan(0x4D);  // Right
    case 'D': return scan(0x4B);  // Left
    case 'H': return scan(0x47);  // Home
    case 'F': return scan(0x4F);  // End
    case 'P': return scan(0x3B);  // F1
    case 'Q': return scan(0x3C);  // F2
    case 'R': return scan(0x3D);  // F3
    case 'S': return scan(0x3E);  // F4
    default: return escape_key;
    }
}

// The number of the VT form CSI n ~.
DecodedKey numbered_key(unsigned number) {
    if (number >= 11 && number <= 15) return scan(static_cast<uint8_t>(0x3B + number - 11));  // F1-F5
    if (number >= 17 && number <= 21) return scan(static_cast<uint8_t>(0x40 + number - 17));  // F6-F10
    switch (number) {
    case 1: return scan(0x47);   // Home
    case 2: return scan(0x52);   // Ins
    case 3: return scan(0x53);   // Del
    case 4: return scan(0x4F);   // End
    case 5: return scan(0x49);   // PgUp
    case 6: return scan(0x51);   // PgDn
    case 7: return scan(0x47);   // Home, as rxvt sends it
    case 8: return scan(0x4F);   // End, as rxvt sends it
    case 23: return scan(0x85);  // F11
    case 24: return scan(0x86);  // F12
    default: return escape_key;
    }
}

// The first parameter's number, up to ';' or ':'; the rest are modifiers.
DecodedKey tilde_key(const uint8_t* parameters, size_t length) {
    unsigned number = 0;
    size_t digits = 0;
    for (; digits != length && parameters[digits] >= '0' && parameters[digits] <= '9'; ++digits) {
        number = number * 10 + (parameters[digits] - '0');
        if (number > 99) return escape_key;
    }
    if (digits == 0) return escape_key;
    if (digits != length && parameters[digits] != ';' && parameters[digits] != ':') return escape_key;
    return numbered_key(number);
}

// After ESC [: parameter bytes (30h-3Fh) and intermediate bytes (20h-2Fh),
// ended by one final byte (40h-7Eh); after ESC O only parameters, the old
// xterm's modifiers, come before the one character it shifts. Any other
// byte ends the key as an unknown sequence, so no byte read for a key is
// left over.
DecodedKey control_sequence(const uint8_t* typed, size_t count, size_t start, bool input_paused,
                            bool takes_intermediates) {
    for (size_t i = start; i != count; ++i) {
        const uint8_t byte = typed[i];
        if (byte >= 0x40 && byte <= 0x7E) {
            return byte == '~' ? tilde_key(typed + start, i - start) : lettered_key(byte);
        }
        if (ends_control_sequence(byte) || (byte < 0x30 && !takes_intermediates)) return escape_key;
    }
    return input_paused ? escape_key : read_more;
}

// A form of a fixed length: all its bytes are read, whatever they are,
// before it gives key; a pause before then cuts it short.
DecodedKey fixed_length(size_t length, size_t count, bool input_paused, DecodedKey key) {
    if (count < length) return input_paused ? escape_key : read_more;
    return key;
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
DecodedKey linux_console_key(const uint8_t* typed, size_t count, bool input_paused) {
    const DecodedKey key =
        count > 3 && typed[3] >= 'A' && typed[3] <= 'E' ? scan(0x3B + (typed[3] - 'A')) : escape_key;
    return fixed_length(4, count, input_paused, key);
}

size_t utf8_continuations(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

// One character: a single byte, or a UTF-8 character given as its lead
// byte once its continuation bytes have been read.
DecodedKey character(const uint8_t* typed, size_t count, bool input_paused, bool utf8) {
    const DecodedKey lead{DecodedKey::ordinary, typed[0]};
    if (!utf8) return lead;
    for (size_t i = 1; i != count; ++i) {
        if (typed[i] < 0x80 || typed[i] > 0xBF) return lead;
    }
    if (count > utf8_continuations(typed[0]) || input_paused) return lead;
    return read_more;
}

DecodedKey escaped(const uint8_t* typed, size_t count, bool input_paused, bool utf8) {
    if (count == 1) return input_paused ? escape_key : read_more;
    switch (typed[1]) {
    case '[':
        if (count > 2 && typed[2] == '[') return linux_console_key(typed, count, input_paused);
        // An X10 mouse report: ESC [ M, then the button and the position as
        // three bytes of any value, with no final byte.
        if (count > 2 && typed[2] == 'M') return fixed_length(6, count, input_paused, escape_key);
        return control_sequence(typed, count, 2, input_paused, true);
    case 'O':
        return control_sequence(typed, count, 2, input_paused, false);
    case escape:
        // Alt with a key that is a sequence itself, as rxvt sends it.
        return escaped(typed + 1, count - 1, input_paused, utf8);
    default: {
        // Alt with an ordinary key, taken whole with a UTF-8 character.
        const DecodedKey alted = character(typed + 1, count - 1, input_paused, utf8);
        return alted.status == DecodedKey::needs_more ? read_more : escape_key;
    }
    }
}

}  // namespace

DecodedKey decode_key(const uint8_t* typed, size_t count, bool input_paused, bool utf8) {
    DecodedKey key;
    switch (typed[0]) {
    case escape: key = escaped(typed, count, input_paused, utf8); break;
    case 0x00: key = scan(0x03); break;                       // Ctrl-@, as the PC gives Ctrl-2
    case 0x7F: key = {DecodedKey::ordinary, 0x08}; break;     // the Backspace key
    default: key = character(typed, count, input_paused, utf8); break;
    }
    if (key.status == DecodedKey::needs_more && count >= max_key_bytes) {
        // Only a control sequence's parameters run on this long, ending in
        // a parameter or intermediate byte; a run of Escapes is cut here.
        return ends_control_sequence(typed[count - 1]) ? escape_key : DecodedKey{DecodedKey::overlong, escape};
    }
    return key;
}

bool ends_control_sequence(uint8_t byte) { return byte < 0x20 || byte > 0x3F; }
