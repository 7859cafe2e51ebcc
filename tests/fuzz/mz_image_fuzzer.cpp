// Gives the emulator's MZ parser arbitrary files and checks that what it
// accepts is what the header describes, taken from inside the file, and
// that what it refuses carries nothing but the reason.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "mz_image.h"

namespace {

void require(bool holds) {
    if (!holds) abort();
}

size_t word_at(const uint8_t* file, size_t offset) { return size_t(file[offset] | file[offset + 1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    const emulator::MzImage image = emulator::parse_mz(file);
    if (!image.error.empty()) {
        require(image.load_module.empty() && image.relocations.empty() && image.file_bytes == 0);
        return 0;
    }
    require(size >= 0x1C && (memcmp(data, "MZ", 2) == 0 || memcmp(data, "ZM", 2) == 0));
    require(image.file_bytes == size);
    // The load module is the file's bytes from the end of the header.
    const size_t header_bytes = word_at(data, 0x08) * 16;
    require(header_bytes + image.load_module.size() <= size);
    require(image.load_module.empty() ||
            memcmp(image.load_module.data(), data + header_bytes, image.load_module.size()) == 0);
    // Every relocation is read from the table, inside the header.
    const size_t table = word_at(data, 0x18);
    require(image.relocations.size() == word_at(data, 0x06));
    require(table + image.relocations.size() * 4 <= header_bytes);
    for (size_t i = 0; i != image.relocations.size(); ++i) {
        require(image.relocations[i].offset == word_at(data, table + i * 4));
        require(image.relocations[i].segment == word_at(data, table + i * 4 + 2));
    }
    require(image.initial_ip == word_at(data, 0x14) && image.initial_cs == word_at(data, 0x16));
    return 0;
}
