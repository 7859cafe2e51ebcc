/*
 * Lays out a program in emulated memory and returns its starting registers, or an error. The block
 * size is settled first, because the control blocks and the PSP's end-of-memory word both depend
 * on it. The environment, control blocks and PSP are then written, and the image is copied behind
 * the PSP and relocated. A size error leaves memory untouched, while a relocation error comes
 * after these writes.
 */
#include "dos_loader.h"

#include <string.h>

#include "memory_arena.h"
#include "memory_words.h"

namespace emulator {
namespace {

constexpr uint16_t environment_segment = first_mcb + 1;
// 0FFFh - 0FF0h gives 15 paragraphs, so the environment ends just below the program's own control
// block at 0FFFh.
constexpr uint16_t environment_paragraphs = program_psp - 1 - environment_segment;
constexpr uint16_t psp_paragraphs = 0x10;
constexpr uint32_t memory_bytes = 0x100000;
constexpr uint8_t tail_area_end = 0xFF;
constexpr size_t tail_capacity = 127;

void write_environment(uint8_t* memory, const std::string& program_name) {
    std::string environment = "PATH=C:\\";
    environment += '\0';
    // This second zero ends the variable list; the word 1 and the program's path follow it.
    environment += '\0';
    environment += '\1';
    environment += '\0';
    environment += "C:\\" + program_name;
    environment += '\0';
    const size_t room = size_t(environment_paragraphs) * 16;
    memcpy(memory + linear_of(environment_segment, 0), environment.data(),
           environment.size() < room ? environment.size() : room);
}

void write_psp(uint8_t* memory, uint16_t block, const LoadRequest& request) {
    uint8_t* psp = memory + linear_of(program_psp, 0);
    psp[0x00] = 0xCD;  // INT 20h
    psp[0x01] = 0x20;
    put_word(psp, 0x02, uint16_t(program_psp + block));  // the first segment beyond the block
    for (uint8_t i = 0; i != 3; ++i) {                   // INT 22h, 23h and 24h as they were
        put_word(psp, 0x0A + 4 * i, uint16_t(0x22 + i));
        put_word(psp, 0x0C + 4 * i, request.vectors_segment);
    }
    put_word(psp, 0x16, program_psp);  // parent: none, as for a shell
    const uint8_t handles[5] = {console_file, console_file, console_file, 0, 2};
    for (uint8_t i = 0; i != handle_table_size; ++i)
        psp[psp_handle_table + i] = i < 5 ? handles[i] : closed_handle;
    // The redirections overwrite entries of the finished table, so they must come after the loop
    // that fills it.
    if (request.standard_output_closed) psp[psp_handle_table + 1] = closed_handle;
    if (request.standard_input_redirected) psp[psp_handle_table] = redirected_input_file;
    put_word(psp, 0x2C, environment_segment);
    put_word(psp, 0x32, handle_table_size);
    put_word(psp, 0x34, psp_handle_table);
    put_word(psp, 0x36, program_psp);
    put_word(psp, 0x38, 0xFFFF);
    put_word(psp, 0x3A, 0xFFFF);
    psp[0x50] = 0xCD;  // INT 21h, RETF
    psp[0x51] = 0x21;
    psp[0x52] = 0xCB;
    for (const uint8_t fcb : {uint8_t(0x5C), uint8_t(0x6C)}) {
        psp[fcb] = 0;  // default drive, blank name
        memset(psp + fcb + 1, ' ', 11);
    }
    const CommandTail& tail = request.tail;
    psp[0x80] = tail.length;
    const size_t count = tail.bytes.size() < tail_capacity ? tail.bytes.size() : tail_capacity;
    // An empty vector's data() may be null, which memcpy may not be given
    // even for no bytes.
    if (count != 0) memcpy(psp + 0x81, tail.bytes.data(), count);
    // With 126 bytes the return lands on FFh; with 127 the tail area is full and none is written.
    if (0x81 + count <= tail_area_end) psp[0x81 + count] = '\r';
}

}  // namespace

// The length wraps at 256 while the bytes are all kept: 300 characters give length 44, and
// write_psp stores the first 127.
CommandTail tail_of(const std::string& text) {
    return {uint8_t(text.size()), std::vector<uint8_t>(text.begin(), text.end())};
}

LoadedProgram load_program(uint8_t* memory, const MzImage& image, const LoadRequest& request) {
    LoadedProgram loaded;
    // Rounds up to whole paragraphs: 33 bytes take 3.
    const uint32_t module_paragraphs = uint32_t(image.load_module.size() + 15) / 16;
    const uint32_t available = arena_end - program_psp;
    const uint32_t least = psp_paragraphs + module_paragraphs + image.min_extra_paragraphs;
    uint32_t most = psp_paragraphs + module_paragraphs + image.max_extra_paragraphs;
    // Passing this check also guarantees that the copy of the load module below stays under
    // arena_end.
    if (least > available) {
        loaded.error = "the image needs more memory than there is";
        return loaded;
    }
    if (most > available) most = available;
    // A header whose maximum is below its minimum still gets the minimum, which is known to fit.
    if (most < least) most = least;
    const uint16_t block = uint16_t(most);

    write_environment(memory, request.program_name);
    write_mcb(memory, first_mcb, false, program_psp, environment_paragraphs);
    const bool block_is_last = block == available;
    write_mcb(memory, program_psp - 1, block_is_last, program_psp, block);
    // One paragraph of the remainder goes to the free block's own control block, hence the - 1; a
    // remainder of one gives a free block of size 0.
    if (!block_is_last)
        write_mcb(memory, uint16_t(program_psp + block), true, free_owner, uint16_t(available - block - 1));
    write_psp(memory, block, request);

    const uint16_t load_segment = program_psp + psp_paragraphs;
    memcpy(memory + linear_of(load_segment, 0), image.load_module.data(), image.load_module.size());
    for (const Relocation& relocation : image.relocations) {
        const uint32_t at = linear_of(uint16_t(load_segment + relocation.segment), relocation.offset);
        // A word takes two bytes, so FFFFEh is the last address accepted.
        if (at + 1 >= memory_bytes) {
            loaded.error = "a relocation outside memory";
            return loaded;
        }
        put_word(memory, at, uint16_t(get_word(memory, at) + load_segment));
    }
    loaded.block_paragraphs = block;
    // The sum wraps at 16 bits: an initial CS of FFF0h gives 1000h, the PSP's segment.
    loaded.cs = uint16_t(load_segment + image.initial_cs);
    loaded.ip = image.initial_ip;
    loaded.ss = uint16_t(load_segment + image.initial_ss);
    loaded.sp = image.initial_sp;
    return loaded;
}

}  // namespace emulator
