// How DOS starts a program, as far as the harness models it: the arena of
// memory control blocks, the environment, the PSP with the command tail,
// and the MZ image copied behind the PSP and relocated.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "mz_image.h"

namespace emulator {

constexpr uint16_t program_psp = 0x1000;
constexpr uint16_t first_mcb = 0x0FEF;
constexpr uint16_t arena_end = 0xA000;  // 640 KiB

// The PSP's job file table: which system file each handle stands for.
constexpr uint8_t psp_handle_table = 0x18;
constexpr uint8_t handle_table_size = 20;
constexpr uint8_t closed_handle = 0xFF;
constexpr uint8_t console_file = 1;
// The system file a redirection opened for standard input: the first past
// AUX, CON and PRN.
constexpr uint8_t redirected_input_file = 3;

// The command tail as DOS leaves it in the PSP: the length byte at 80h and
// up to 127 bytes from 81h. A carriage return follows the bytes where the
// tail area has room for it. The length need not match the bytes.
struct CommandTail {
    uint8_t length = 0;
    std::vector<uint8_t> bytes;
};
CommandTail tail_of(const std::string& text);

struct LoadRequest {
    CommandTail tail;
    std::string program_name;     // the last string of the environment, after C:\.
    bool standard_output_closed;  // handle 1 closed in the PSP
    bool standard_input_redirected;  // handle 0 on redirected_input_file, not CON
    uint16_t vectors_segment;     // where the INT 22h-24h vectors saved in the PSP point
};

// Where the program starts; error is empty when it was loaded.
struct LoadedProgram {
    std::string error;
    uint16_t block_paragraphs = 0;  // the program's block, PSP included
    uint16_t cs = 0;
    uint16_t ip = 0;
    uint16_t ss = 0;
    uint16_t sp = 0;
};

// Writes the arena, the environment, the PSP at program_psp and the image
// into the 1 MiB at memory. The block takes what the header asks for at
// most, or all there is.
LoadedProgram load_program(uint8_t* memory, const MzImage& image, const LoadRequest& request);

}  // namespace emulator
