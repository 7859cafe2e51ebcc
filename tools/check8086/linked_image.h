// The linker's output for a DOS executable, an ELF32 file whose sections
// are laid out by the linker script: the code section the entry lies in,
// the entry, and the code's symbols, so that a finding can say where it is.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "code_walk.h"

namespace check8086 {

struct CodeSymbol {
    uint16_t address;
    bool function;
    std::string name;
};

struct LinkedImage {
    std::string error;  // empty when the file was read
    CodeSection code;
    uint16_t entry = 0;
    std::vector<CodeSymbol> symbols;  // by address, functions after labels
};

LinkedImage read_linked_image(const std::vector<uint8_t>& file);

// "name+offset" of the nearest symbol at or before address, or the
// address alone where there is none.
std::string place_of(const LinkedImage& image, uint16_t address);

}  // namespace check8086
