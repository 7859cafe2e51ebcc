// A PC with DOS, as far as a small console program can see it, over the
// Unicorn CPU emulator: the program's MZ image is loaded behind a PSP in
// an arena of memory control blocks (dos_loader.h), and its INT 21h and
// INT 10h calls are served, recorded and checked, one run per call of
// run_program. trace_text.h puts a run into words.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "dos_loader.h"
#include "instruction_level.h"
#include "memory_arena.h"
#include "mz_image.h"
#include "text_screen.h"

namespace emulator {

// What each INT 21h AH=06h DL=FFh poll finds, in order: no key (ready
// false) or one byte. Once the script is used up, every poll finds what
// the standard input's end gives.
struct KeyStep {
    bool ready;
    uint8_t byte;
};
using KeyScript = std::vector<KeyStep>;
KeyScript key_script(unsigned empty_polls, const std::vector<uint8_t>& bytes);

// Standard input as IOCTL 4400h reports it, and what 06h finds once the
// key script is used up, as each DOS answers at the end of a redirection.
// For a file the script is what it holds, and IOCTL 4406h says whether a
// step is left.
enum class StandardInput {
    keyboard,              // the console device, idle: nothing ready
    nul_device,            // NUL: 00h, ready, every time
    // A file at its end giving 00h every time: DOSBox repeats the last byte
    // read, 00h when none was.
    file_giving_zeros,
    file_nothing_ready,    // a file at its end that says nothing is ready (FreeDOS)
    file_giving_ctrl_z,    // a file at its end that gives 1Ah every time
};

enum class WriteFault {
    none,
    carry_set,      // the write fails: carry set, AX = 5 (access denied)
    short_count,    // half the bytes (rounded down) are written
    handle_closed,  // handle 1 is closed in the PSP: carry set, AX = 6
};

// The processor the machine stands for where Unicorn, always a 386 or
// later, would give it away. FLAGS bits 12-15 as PUSHF and INT store them:
// an 8086 stores them set, a 286 in real mode clear, a 386 or later as they
// are (bit 15 clear, 12-14 as last loaded). And on an 8086 or a 286, an
// instruction that the processor lacks, x87 included, stops the run
// before it executes (RunEnd::not_on_processor), as it would go wrong there.
enum class Processor : uint8_t { i8086, i286, i386_or_later };

struct RunSetup {
    CommandTail tail;
    KeyScript keys = key_script(0, {'A'});
    StandardInput standard_input = StandardInput::keyboard;
    // As one DOS kernel does: 06h at the end of a redirected file sets
    // handle 0 to CON, without closing the file or taking a reference on
    // CON, and finds the keyboard idle, as it stays from then on.
    bool end_of_file_switches_to_console = false;
    ScreenGeometry geometry{80, 25, true};
    // Every service call returns with new high halves in EAX..EDX, ESI, EDI
    // and EBP, so a program that keeps a 32-bit value there across a call
    // goes wrong.
    bool services_change_high_halves = true;
    WriteFault write_fault = WriteFault::none;
    int faulty_write = -1;  // which write to handle 1, from 0, fails or falls short; -1: all
    // Every byte the loader does not set, and the high halves of the 32-bit
    // registers at entry. At 0, the screen shows an old session's text.
    uint8_t fill_byte = 0x00;
    CpuLevel cpu_floor = CpuLevel::i386;
    Processor processor = Processor::i386_or_later;
    uint64_t instruction_limit = 5'000'000;
    uint32_t idle_poll_limit = 10'000;  // polls past the end of the script
    std::string program_name = "PROGRAM.EXE";
};

struct Registers {
    uint16_t ax, bx, cx, dx, si, di, bp, sp, ds, es, ss, flags;
};
constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;
constexpr uint16_t interrupt_flag = 0x0200;

inline uint8_t high_byte(uint16_t word) { return uint8_t(word >> 8); }
inline uint8_t low_byte(uint16_t word) { return uint8_t(word); }

// One call of a DOS or BIOS service: in, the registers it was entered with;
// out, those it returned with, FLAGS as the IRET restores them.
struct ServiceCall {
    uint8_t vector;
    Registers in;
    Registers out;
    uint16_t caller_cs;  // the INT instruction, from the return address
    uint16_t caller_ip;
    uint64_t instructions_before;  // program instructions executed until the call
    std::vector<uint8_t> bytes;    // INT 21h AH=40h: the CX bytes at DS:DX
    bool handled;

    uint8_t function() const { return high_byte(in.ax); }
    bool is(uint8_t vector_number, uint8_t ah) const { return vector == vector_number && function() == ah; }
};

enum class RunEnd {
    exited,             // INT 21h AH=4Ch
    unhandled_service,  // "unhandled INT xx AH=yy"
    cpu_exception,
    invalid_opcode,
    not_on_processor,   // an instruction that RunSetup::processor lacks
    instruction_limit,
    idle_poll_limit,
    load_error,
    emulator_error,
};

struct ExecutedInstruction {
    uint64_t index;  // 1 for the first instruction the program executes
    uint16_t cs;
    uint16_t ip;
    CpuLevel level;
    std::vector<uint8_t> bytes;
};

// A read or write by the program's own instructions outside its memory
// block, or the stack pointer found there.
struct StrayAccess {
    uint64_t index;
    uint16_t cs;
    uint16_t ip;
    uint32_t linear;
    uint8_t size;
    bool write;
};

struct StackPointer {
    uint64_t index;
    uint16_t ss;
    uint16_t sp;
    uint32_t linear() const { return uint32_t(ss) * 16 + (sp == 0 ? 0x10000u : sp); }
};

// Lists of findings keep their first entries; the counts are complete.
constexpr size_t findings_kept = 64;

struct RunResult {
    RunEnd end = RunEnd::emulator_error;
    std::string message;  // why the run ended, for the unhandled service its name
    int exit_code = -1;   // AL of 4Ch; -1 when the run never got there
    size_t keys_read = 0;  // steps of the key script used

    std::vector<ServiceCall> calls;
    std::vector<uint8_t> standard_output;  // the bytes DOS wrote through handle 1
    TextScreen screen;                     // page 0 at the end of the run

    uint16_t psp_segment = program_psp;
    // The PSP's handle table as loaded and as the run left it.
    std::vector<uint8_t> handles_at_load;
    std::vector<uint8_t> handles_at_end;
    uint16_t initial_block_paragraphs = 0;
    StackPointer initial_stack{};
    // The lowest SS:SP the program reached, the frames its INTs pushed
    // included; what a service or a hardware interrupt does below it is
    // not the program's.
    StackPointer deepest_stack{};
    std::vector<MemoryBlock> memory_at_first_poll;
    // SS:SP at each instruction where interrupts had just come back on.
    std::vector<StackPointer> stack_switches;
    // MOV SS, POP SS or LSS run while interrupts were on.
    std::vector<ExecutedInstruction> stack_loads_with_interrupts_on;

    uint64_t instructions = 0;
    uint64_t instructions_to_first_poll = 0;
    uint64_t instructions_386 = 0;
    uint64_t instructions_186 = 0;  // first on the 186 (or 188)
    uint64_t first_popf_index = 0;  // 0: none
    bool has_above_8086 = false;
    ExecutedInstruction first_above_8086{};
    uint64_t beyond_floor_count = 0;
    std::vector<ExecutedInstruction> beyond_floor;
    uint64_t stray_access_count = 0;
    std::vector<StrayAccess> stray_accesses;
    uint64_t stack_outside_count = 0;
    std::vector<StackPointer> stack_outside;

    std::vector<bool> data_read;  // per linear byte: read by the program's own instructions

    bool was_read(uint32_t linear) const { return linear < data_read.size() && data_read[linear]; }
    std::vector<ServiceCall> calls_of(uint8_t vector, uint8_t ah) const;
};

RunResult run_program(const MzImage& image, const RunSetup& setup);

}  // namespace emulator
