// The MZ executable format as DOS loads it: a header, a relocation table
// and the load module that follows the header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace emulator {

struct Relocation {
    uint16_t offset;
    uint16_t segment;  // relative to the load segment
};

struct MzImage {
    std::vector<uint8_t> load_module;  // the bytes DOS copies to the load segment
    std::vector<Relocation> relocations;
    uint16_t min_extra_paragraphs = 0;
    uint16_t max_extra_paragraphs = 0;
    uint16_t initial_ss = 0;  // relative to the load segment
    uint16_t initial_sp = 0;
    uint16_t initial_cs = 0;  // relative to the load segment
    uint16_t initial_ip = 0;
    size_t file_bytes = 0;
    std::string error;  // empty when the file is a loadable MZ image
};

MzImage parse_mz(const std::vector<uint8_t>& file);

// The whole file, or an empty vector when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::string& path);

}  // namespace emulator
