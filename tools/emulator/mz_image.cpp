/*
 * Reads an executable into memory and splits it into load module, relocations and starting
 * registers. parse_mz throws nothing of its own for a malformed file but returns an image whose
 * error says why. Its checks run in an order that matters: each one makes the reads after it stay
 * inside the file.
 */
#include "mz_image.h"

#include <fstream>
#include <iterator>

#include "memory_words.h"

namespace emulator {
namespace {

constexpr size_t header_fixed_bytes = 0x1C;
constexpr size_t page_bytes = 512;

uint16_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
    return get_word(bytes.data(), uint32_t(offset));
}

MzImage refused(std::string why) {
    MzImage image;
    image.error = std::move(why);
    return image;
}

}  // namespace

MzImage parse_mz(const std::vector<uint8_t>& file) {
    // Must come first: the header words read below, up to offset 18h, all lie within these 1Ch
    // bytes.
    if (file.size() < header_fixed_bytes) return refused("shorter than an MZ header");
    if (!((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M')))
        return refused("no MZ signature");
    const uint16_t last_page_bytes = word_at(file, 0x02);
    const uint16_t pages = word_at(file, 0x04);
    const uint16_t relocation_count = word_at(file, 0x06);
    const size_t header_bytes = size_t(word_at(file, 0x08)) * 16;
    const uint16_t relocation_table = word_at(file, 0x18);

    // The last page counts only last_page_bytes bytes, unless that is 0.
    size_t image_end = size_t(pages) * page_bytes;
    // With 3 pages and 50h bytes in the last, 1536 - 432 = 1104, which is two full pages and 80
    // bytes. With 0 pages and a count of 1 to 511 the subtraction wraps to a huge size, which the
    // file size test refuses.
    if (last_page_bytes != 0) image_end -= page_bytes - last_page_bytes;
    if (image_end < header_bytes || header_bytes < header_fixed_bytes)
        return refused("header larger than the image");
    if (image_end > file.size()) return refused("file shorter than its header says");
    // The header is already known to end within the file, so a table inside the header can be read
    // without further checks.
    if (size_t(relocation_table) + size_t(relocation_count) * 4 > header_bytes)
        return refused("relocation table outside the header");

    MzImage image;
    image.load_module.assign(file.begin() + header_bytes, file.begin() + image_end);
    for (uint16_t i = 0; i != relocation_count; ++i) {
        const size_t entry = relocation_table + size_t(i) * 4;
        image.relocations.push_back({word_at(file, entry), word_at(file, entry + 2)});
    }
    image.min_extra_paragraphs = word_at(file, 0x0A);
    image.max_extra_paragraphs = word_at(file, 0x0C);
    image.initial_ss = word_at(file, 0x0E);
    image.initial_sp = word_at(file, 0x10);
    image.initial_ip = word_at(file, 0x14);
    image.initial_cs = word_at(file, 0x16);
    // Counts the whole file, including bytes past image_end that are not part of the load module.
    image.file_bytes = file.size();
    return image;
}

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An empty file gives the same result as one that cannot be opened.
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace emulator
