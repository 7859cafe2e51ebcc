/*
 * Formats bytes and words as fixed-width upper-case hex and reads pairs of digits back into bytes.
 */
#include "hex_text.h"

#include <stdio.h>
#include <stdlib.h>

namespace emulator {

std::string hex_byte(unsigned value) {
    char text[8];
    // The mask keeps the width fixed: 1FFh gives "FF", not three digits.
    snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

std::string hex_word(unsigned value) {
    char text[8];
    snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

std::string hex_bytes(const uint8_t* bytes, size_t size, const char* between) {
    std::string text;
    for (size_t i = 0; i != size; ++i) text += (i ? between : "") + hex_byte(bytes[i]);
    return text;
}

// Bytes are appended as they are read, so those before a bad pair stay in the vector: "41G0" adds
// 41h, then returns false.
bool parse_hex_bytes(const std::string& hex, std::vector<uint8_t>& bytes) {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i != hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], 0};
        char* end = nullptr;
        const unsigned long value = strtoul(pair, &end, 16);
        if (*end != 0) return false;
        bytes.push_back(uint8_t(value));
    }
    return true;
}

}  // namespace emulator
