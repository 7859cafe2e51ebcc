/*
 * Takes a linked ELF32 file in memory apart into the code section around its entry and the symbols
 * that lie there. read_linked_image() checks the header, reads the section headers, picks and
 * copies the code section, and then collects the symbols; each step uses what the one before
 * established, and a failed check ends in refused(). The symbols are sorted last, and place_of()
 * relies on that order.
 */
#include "linked_image.h"

#include <elf.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace check8086 {
namespace {

// Copies a structure out with memcpy, since an offset in the file need not be aligned for it.
// Returns false, with record untouched, when the file is too short.
template <typename Record>
bool read_record(const std::vector<uint8_t>& file, size_t offset, Record& record) {
    // Subtracts only after the first test, so neither side can wrap as offset + sizeof record
    // might.
    if (offset > file.size() || file.size() - offset < sizeof record) return false;
    memcpy(&record, file.data() + offset, sizeof record);
    return true;
}

// Gives an empty name when the index or the table is out of bounds. strnlen stops at the table's
// end, so a last string without its NUL is not read past.
std::string string_at(const std::vector<uint8_t>& file, const Elf32_Shdr& table, uint32_t index) {
    if (index >= table.sh_size || size_t(table.sh_offset) + table.sh_size > file.size()) return "";
    const char* begin = reinterpret_cast<const char*>(file.data() + table.sh_offset + index);
    return std::string(begin, strnlen(begin, table.sh_size - index));
}

// Only error is meaningful in the result, so a caller must test it before using the code or the
// entry.
LinkedImage refused(const char* why) {
    LinkedImage image;
    image.error = why;
    return image;
}

std::string hex_word(unsigned value) {
    char text[8];
    snprintf(text, sizeof text, "%04Xh", value & 0xFFFF);
    return text;
}

}  // namespace

LinkedImage read_linked_image(const std::vector<uint8_t>& file) {
    Elf32_Ehdr header;
    if (!read_record(file, 0, header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return refused("not an ELF file");
    // The records are copied as they stand, with no bytes swapped, so another class or byte order
    // would be misread.
    if (header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_machine != EM_386)
        return refused("not a 32-bit little-endian x86 ELF file");
    if (header.e_shentsize != sizeof(Elf32_Shdr)) return refused("section headers of an unknown size");

    std::vector<Elf32_Shdr> sections(header.e_shnum);
    for (size_t i = 0; i != sections.size(); ++i)
        if (!read_record(file, header.e_shoff + i * sizeof(Elf32_Shdr), sections[i]))
            return refused("section headers beyond the file's end");

    LinkedImage image;
    // One past the last index stands for no section found.
    size_t code_index = sections.size();
    for (size_t i = 0; i != sections.size(); ++i) {
        const Elf32_Shdr& section = sections[i];
        const bool code = section.sh_type == SHT_PROGBITS && (section.sh_flags & SHF_EXECINSTR) &&
                          (section.sh_flags & SHF_ALLOC);
        // sh_addr + sh_size is the first address beyond the section, so an entry there does not
        // count as inside.
        if (code && header.e_entry >= section.sh_addr && header.e_entry < section.sh_addr + section.sh_size)
            code_index = i;
    }
    if (code_index == sections.size()) return refused("no code section holds the entry");
    const Elf32_Shdr& code = sections[code_index];
    if (size_t(code.sh_offset) + code.sh_size > file.size()) return refused("the code section is cut off");
    // The end may be exactly 10000h: FF00h bytes at 0100h still fit, one more does not. As the
    // entry lies inside, the 16-bit casts below then lose nothing.
    if (size_t(code.sh_addr) + code.sh_size > 0x10000) return refused("the code section exceeds one segment");
    image.code.address = uint16_t(code.sh_addr);
    image.code.bytes.assign(file.begin() + code.sh_offset, file.begin() + code.sh_offset + code.sh_size);
    image.entry = uint16_t(header.e_entry);

    for (const Elf32_Shdr& table : sections) {
        // sh_link is the index of the string table that holds the symbols' names. A file without
        // symbols is still accepted, and place_of() then gives bare addresses.
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size()) continue;
        const Elf32_Shdr& names = sections[table.sh_link];
        for (size_t at = table.sh_offset; at + sizeof(Elf32_Sym) <= size_t(table.sh_offset) + table.sh_size;
             at += sizeof(Elf32_Sym)) {
            Elf32_Sym symbol;
            // st_shndx names the section a symbol is defined in, so data, undefined and absolute
            // symbols drop out here.
            if (!read_record(file, at, symbol) || symbol.st_shndx != code_index) continue;
            const unsigned type = ELF32_ST_TYPE(symbol.st_info);
            // Plain assembler labels have no type and are kept beside functions; section and file
            // symbols are not.
            if (type != STT_FUNC && type != STT_NOTYPE) continue;
            std::string name = string_at(file, names, symbol.st_name);
            if (!name.empty()) image.symbols.push_back({uint16_t(symbol.st_value), type == STT_FUNC, name});
        }
    }
    std::stable_sort(image.symbols.begin(), image.symbols.end(),
                     [](const CodeSymbol& a, const CodeSymbol& b) {
                         // false sorts before true, so at one address the functions come after the
                         // labels.
                         return a.address != b.address ? a.address < b.address : a.function < b.function;
                     });
    return image;
}

std::string place_of(const LinkedImage& image, uint16_t address) {
    // Where a label and a function share an address, the function names it.
    const CodeSymbol* nearest = nullptr;
    // Runs to the end so that the last match wins. With a label and then a function at 0100h and a
    // symbol at 0140h, address 0123h gives the function + 0023h.
    for (const CodeSymbol& symbol : image.symbols)
        if (symbol.address <= address) nearest = &symbol;
    std::string place = hex_word(address);
    if (nearest) place += " (" + nearest->name + "+" + hex_word(unsigned(address - nearest->address)) + ")";
    return place;
}

}  // namespace check8086
