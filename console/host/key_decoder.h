// Turns the bytes a terminal sends for one key press into what DOS direct
// console input gives for that key: a character, or 00h and a scan code.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The longest run of bytes taken as one key; a longer sequence is cut here.
constexpr size_t max_key_bytes = 16;

struct DecodedKey {
    enum Status : uint8_t {
        needs_more,  // the bytes begin a longer sequence: read one more
        ordinary,    // code is the character
        extended,    // code is the PC scan code, given after a 00h
    };
    Status status;
    uint8_t code;
};

// typed holds count bytes (1..max_key_bytes), all read for this key.
// input_paused says that no further byte came in time, so the bytes must
// make a key now. Never gives needs_more when paused or at max_key_bytes.
DecodedKey decode_key(const uint8_t* typed, size_t count, bool input_paused);
