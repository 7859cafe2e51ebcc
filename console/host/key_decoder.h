// Turns the bytes a terminal sends for one key press into what DOS direct
// console input gives for that key: a character, or 00h and a scan code.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The longest run of bytes held for one key. A longer control sequence is
// unknown: the rest of it is read and dropped up to its end.
constexpr size_t max_key_bytes = 16;

struct DecodedKey {
    enum Status : uint8_t {
        needs_more,  // the bytes begin a longer sequence: read one more
        ordinary,    // code is the character
        extended,    // code is the PC scan code, given after a 00h
        overlong,    // a control sequence longer than max_key_bytes: drop
                     // bytes up to one that ends_control_sequence; code is 1Bh
    };
    Status status;
    uint8_t code;
};

// typed holds count bytes (1..max_key_bytes), all read for this key.
// input_paused says that no further byte came in time, so the bytes must
// make a key now. utf8 says the terminal sends UTF-8 (IUTF8), so a lead
// byte begins a longer character; without it every byte is a character.
// Never gives needs_more when paused or at max_key_bytes.
DecodedKey decode_key(const uint8_t* typed, size_t count, bool input_paused, bool utf8);

// True for a control sequence's final byte, and for any other byte that is
// neither a parameter nor an intermediate byte: the sequence ends with it.
bool ends_control_sequence(uint8_t byte);
