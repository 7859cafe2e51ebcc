// Bytes and words in hexadecimal, as the harness's messages and traces
// write them and as dos-measure reads them from its command line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace emulator {

std::string hex_byte(unsigned value);  // two upper-case hex digits
std::string hex_word(unsigned value);  // four

// Two digits a byte, each pair but the first led by between.
std::string hex_bytes(const uint8_t* bytes, size_t size, const char* between = "");

// Appends the bytes of pairs of hex digits; false for anything else.
bool parse_hex_bytes(const std::string& hex, std::vector<uint8_t>& bytes);

}  // namespace emulator
