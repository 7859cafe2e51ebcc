// Gives the Windows key table arbitrary console input records and checks
// what its header promises. The input is one record: key_down (bit 0 of
// the first byte), then virtual_key, scan_code, character and
// control_state, little-endian.
#include <stdlib.h>

#include "console/windows/key_table.h"

namespace {

void require(bool holds) {
    if (!holds) abort();
}

uint32_t little_endian(const uint8_t* bytes, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i-- != 0;) value = value << 8 | bytes[i];
    return value;
}

constexpr uint16_t cancel_key = 0x03;  // Ctrl-Break
constexpr uint16_t alt_key = 0x12;

bool is_modifier(uint16_t virtual_key) {
    return (virtual_key >= 0x10 && virtual_key <= 0x12) || (virtual_key >= 0xA0 && virtual_key <= 0xA5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 11) return 0;
    const KeyRecord record{(data[0] & 1) != 0, uint16_t(little_endian(data + 1, 2)),
                           uint16_t(little_endian(data + 3, 2)), char16_t(little_endian(data + 5, 2)),
                           little_endian(data + 7, 4)};
    const DosKey key = dos_key(record);
    switch (key.kind) {
    case DosKey::none:
    case DosKey::typed: require(key.code == 0); break;
    case DosKey::character: require(key.code < 0x80); break;  // the same in every code page
    case DosKey::extended: require(key.code != 0 || record.virtual_key == cancel_key); break;
    default: require(false);
    }
    // The record's own character needs one to be there.
    if (key.kind == DosKey::typed) require(record.character != 0);
    // A release is no key, but for the character Alt composed on the keypad.
    if (!record.key_down) {
        require(key.kind == DosKey::none ||
                (key.kind == DosKey::typed && record.virtual_key == alt_key));
    }
    // Shift, Ctrl or Alt alone is no key.
    if (is_modifier(record.virtual_key) && record.character == 0) require(key.kind == DosKey::none);
    return 0;
}
