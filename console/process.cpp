// Start-up and termination, over the DOS memory and terminate services.
#include "console/console.h"
#include "console/services.h"

namespace {
constexpr uint8_t exit_code = 0;
}

void start_up() {
    // The rest of conventional memory goes back to DOS while the program
    // runs; a refusal leaves the block as it was, which is just as good.
    dos_resize_memory_block(psp_segment(), program_paragraphs());
    run_sequence();
}

void end_program() { dos_terminate(exit_code); }
