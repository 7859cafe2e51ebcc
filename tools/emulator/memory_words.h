// Little-endian words and real-mode addresses in the emulated 1 MiB.
#pragma once

#include <stdint.h>

namespace emulator {

inline void put_word(uint8_t* memory, uint32_t linear, uint16_t value) {
    memory[linear] = uint8_t(value);
    memory[linear + 1] = uint8_t(value >> 8);
}

inline uint16_t get_word(const uint8_t* memory, uint32_t linear) {
    return uint16_t(memory[linear] | memory[linear + 1] << 8);
}

inline uint32_t linear_of(uint16_t segment, uint16_t offset) { return uint32_t(segment) * 16 + offset; }

}  // namespace emulator
