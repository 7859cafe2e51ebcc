/*
 * Runs one MZ program in a Unicorn 16-bit x86 engine over 1 MiB of host memory and answers its INT
 * 21h and INT 10h calls in C++. run_program builds a Machine and calls run(), which loads the
 * image, installs hooks and starts the engine; from then on control comes back only through the
 * hooks. An INT goes to interrupt(), which builds the return frame by hand and jumps through the
 * IVT to an IRET stub, where serve() does the work just before the IRET returns. The hooks share
 * result_, the current instruction's address and ended_, and the first reason to end a run is the
 * one that is kept.
 */
#include "dos_machine.h"

#include <unicorn/unicorn.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "hex_text.h"
#include "memory_words.h"

namespace emulator {
namespace {

constexpr uint32_t memory_bytes = 0x100000;
// One IRET per vector: every vector of the IVT points at its own stub, so
// the stub's address tells the service hook which vector was called.
constexpr uint16_t stub_segment = 0xF000;
// F0000h. The stub for vector n lies at F0000h + n, so INT 21h is served when execution reaches
// F0021h.
constexpr uint32_t stub_linear = uint32_t(stub_segment) * 16;
// Exclusive; the hook range in start_engine subtracts 1 because Unicorn's range ends are
// inclusive.
constexpr uint32_t stub_end = stub_linear + 0x100;
constexpr uint8_t iret_opcode = 0xCF;
constexpr uint8_t pushf_opcode = 0x9C;
constexpr uint8_t popf_opcode = 0x9D;
constexpr uint16_t flags_bits_12_to_15 = 0xF000;
constexpr uint16_t trap_flag = 0x0100;
// The interrupt flag (0200h) and bit 1, which always reads as set on x86.
constexpr uint16_t entry_flags = 0x0202;
// BP at entry as MS-DOS 4 and 5 leave it, so that a program counting on BP = 0 fails here too.
constexpr uint16_t ms_dos_entry_bp = 0x091C;

constexpr uint16_t console_device_information = 0x80D3;  // CON: device, standard input and output
constexpr uint16_t nul_device_information = 0x8084;      // NUL: device, the null device
constexpr uint16_t file_on_drive_c = 0x0002;             // a file, not written, on C:

constexpr uint16_t error_access_denied = 5;
constexpr uint16_t error_invalid_handle = 6;

constexpr uint64_t run_timeout_us = 20'000'000;  // a backstop; the limits end runaways first

// The memory comes from aligned_alloc, so it must go back through free; the default delete would
// not match.
struct AlignedMemory {
    void operator()(uint8_t* memory) const { free(memory); }
};

std::string address_text(uint16_t segment, uint16_t offset) { return hex_word(segment) + ":" + hex_word(offset); }

// FLAGS as the processor stores it on the stack.
uint16_t stored_flags(Processor processor, uint16_t flags) {
    switch (processor) {
    case Processor::i8086: return uint16_t(flags | flags_bits_12_to_15);
    case Processor::i286: return uint16_t(flags & ~flags_bits_12_to_15);
    case Processor::i386_or_later: break;
    }
    return flags;
}

// The newest instructions the processor has, if it is older than the 386.
bool lacks(Processor processor, CpuLevel level) {
    switch (processor) {
    case Processor::i8086: return beyond_floor(level, CpuLevel::i8086);
    case Processor::i286: return beyond_floor(level, CpuLevel::i286);
    case Processor::i386_or_later: break;
    }
    return false;
}

// The article is part of the name because the text goes straight into a message such as "an 8086
// lacks the ...".
const char* processor_name(Processor processor) {
    switch (processor) {
    case Processor::i8086: return "an 8086";
    case Processor::i286: return "a 286";
    case Processor::i386_or_later: break;
    }
    return "a 386";
}

template <typename Finding>
void keep_finding(std::vector<Finding>& kept, uint64_t& count, Finding finding) {
    ++count;
    if (kept.size() < findings_kept) kept.push_back(std::move(finding));
}

// Good for one run: run() moves result_ out, and the counters and the key position are not reset.
// It keeps references to the image and the setup, so both must outlive it.
class Machine {
public:
    Machine(const MzImage& image, const RunSetup& setup) : image_(image), setup_(setup) {
        // Unicorn maps memory in 4 KiB pages, and aligned_alloc wants a size that is a multiple of
        // the alignment; 100000h is 256 pages. A failed allocation is not noticed here but at the
        // start of run().
        memory_.reset(static_cast<uint8_t*>(aligned_alloc(4096, memory_bytes)));
        result_.data_read.assign(memory_bytes, false);
    }
    ~Machine() {
        // This body runs before the members are destroyed, so the engine is closed while the
        // memory it has mapped still exists. Freeing memory_ first would leave the engine with a
        // dangling pointer.
        if (uc_) uc_close(uc_);
    }

    RunResult run() {
        if (!memory_) return ended(RunEnd::emulator_error, "aligned_alloc failed");
        if (!image_.error.empty()) return ended(RunEnd::load_error, image_.error);
        // A false return means that end_run has already stored the reason in result_. Results that
        // return this early carry no screen and no handles_at_end.
        if (!load()) return std::move(result_);
        if (!start_engine()) return std::move(result_);
        // The start is a linear address, so CS must already be set. The end address lies above the
        // 1 MiB of memory and is never reached; a run stops through end_run, an engine error or
        // the timeout.
        const uc_err err = uc_emu_start(uc_, linear_of(entry_cs_, entry_ip_), 0xFFFFFFFF, run_timeout_us, 0);
        // A stop requested from a hook also comes back as UC_ERR_OK, so ended_, not err, tells
        // whether the reason is already known.
        if (!ended_) {
            if (err == UC_ERR_INSN_INVALID)
                end_run(RunEnd::invalid_opcode, "invalid opcode at " + current_address());
            else if (err != UC_ERR_OK)
                end_run(RunEnd::emulator_error, std::string(uc_strerror(err)) + " at " + current_address());
            else
                end_run(RunEnd::emulator_error, "the run stopped without an exit (timeout)");
        }
        // Both must be read before result_ is moved out, and they show memory as the last
        // instruction or service left it.
        result_.screen = read_screen(memory_.get(), setup_.geometry);
        result_.handles_at_end = handle_table();
        return std::move(result_);
    }

private:
    // --- loading -------------------------------------------------------

    bool load() {
        uint8_t* memory = memory_.get();
        // The fill comes first, because everything after it writes over parts of it: the IVT, the
        // stubs, the BIOS data and the program.
        memset(memory, setup_.fill_byte, memory_bytes);
        for (unsigned vector = 0; vector != 256; ++vector) {
            // An IVT entry is the offset and then the segment. For vector 21h the words at 0084h
            // and 0086h become 0021h and F000h.
            put_word(memory, vector * 4, uint16_t(vector));
            put_word(memory, vector * 4 + 2, stub_segment);
            memory[stub_linear + vector] = iret_opcode;
        }
        write_video_bios_data(memory, setup_.geometry);
        if (setup_.fill_byte == 0) {
            // An old session's screen, so that what the program clears shows.
            for (uint32_t at = text_screen_linear; at != text_screen_end; at += 2) {
                memory[at] = '#';
                memory[at + 1] = 0x1F;
            }
        }

        // The loader gets the closed-handle fault as a flag, so write_handle needs no case for it:
        // it just finds the handle closed in the table. The last argument, the stub segment, is
        // where the IVT vectors point.
        const LoadedProgram loaded = load_program(
            memory, image_,
            {setup_.tail, setup_.program_name, setup_.write_fault == WriteFault::handle_closed,
             setup_.standard_input != StandardInput::keyboard, stub_segment});
        if (!loaded.error.empty()) return fail_load(loaded.error);
        // Taken before the program runs, so that comparing it with handles_at_end shows what the
        // run changed in the table.
        result_.handles_at_load = handle_table();
        set_block(loaded.block_paragraphs);
        result_.initial_block_paragraphs = loaded.block_paragraphs;
        entry_cs_ = loaded.cs;
        entry_ip_ = loaded.ip;
        // Index 0 stands for the state before the first instruction, since executed instructions
        // are numbered from 1.
        result_.initial_stack = {0, loaded.ss, loaded.sp};
        return true;
    }

    // The PSP's job file table: the system file of each handle.
    uint8_t* handles() const { return memory_.get() + linear_of(program_psp, psp_handle_table); }

    std::vector<uint8_t> handle_table() const {
        return std::vector<uint8_t>(handles(), handles() + handle_table_size);
    }

    // Always returns false, so that load() and start_engine() can record the reason and leave in
    // one statement.
    bool fail_load(const std::string& why) {
        end_run(RunEnd::load_error, why);
        return false;
    }

    RunResult ended(RunEnd end, const std::string& why) {
        end_run(end, why);
        return std::move(result_);
    }

    // --- the engine ----------------------------------------------------

    bool start_engine() {
        if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
            // end_run and the destructor both test uc_, so it must be null when there is no engine
            // to stop or close.
            uc_ = nullptr;
            return fail_load("uc_open failed");
        }
        // The engine works directly on memory_, without a copy. That is why the services can read
        // and write the program's memory through the plain pointer while the program is running.
        if (uc_mem_map_ptr(uc_, 0, memory_bytes, UC_PROT_ALL, memory_.get()) != UC_ERR_OK)
            return fail_load("uc_mem_map_ptr failed");
        uc_hook hook;
        // A range that begins after its end (1, 0) tells Unicorn to call the hook for every
        // address. The stub hook below has a real range instead, so it fires just for the 256
        // IRETs.
        bool hooked = uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&on_instruction), this, 1,
                                  0) == UC_ERR_OK;
        hooked = hooked && uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&on_stub), this,
                                       stub_linear, stub_end - 1) == UC_ERR_OK;
        hooked = hooked && uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), this,
                                       1, 0) == UC_ERR_OK;
        hooked = hooked && uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                                       reinterpret_cast<void*>(&on_memory), this, 1, 0) == UC_ERR_OK;
        if (!hooked) return fail_load("uc_hook_add failed");

        // Segments first: writing one sets its base to segment * 16. The
        // general registers as MS-DOS leaves them: CX 00FFh, DX the PSP, SI
        // the entry's IP, DI its SP.
        const uint32_t high = uint32_t(setup_.fill_byte) * 0x01010000u;
        set(UC_X86_REG_CS, entry_cs_);
        set(UC_X86_REG_DS, program_psp);
        set(UC_X86_REG_ES, program_psp);
        set(UC_X86_REG_SS, result_.initial_stack.ss);
        set(UC_X86_REG_FS, uint16_t(high >> 16));
        set(UC_X86_REG_GS, uint16_t(high >> 16));
        set(UC_X86_REG_EAX, high);
        set(UC_X86_REG_EBX, high);
        set(UC_X86_REG_ECX, high | 0x00FF);
        set(UC_X86_REG_EDX, high | program_psp);
        set(UC_X86_REG_ESI, high | entry_ip_);
        set(UC_X86_REG_EDI, high | result_.initial_stack.sp);
        set(UC_X86_REG_EBP, high | ms_dos_entry_bp);
        set(UC_X86_REG_ESP, high | result_.initial_stack.sp);
        set(UC_X86_REG_FLAGS, entry_flags);
        // Matches the interrupt flag in entry_flags; with false, the program's first instruction
        // would be recorded as a stack switch.
        interrupts_were_on_ = true;
        return true;
    }

    // Keeps the low 16 bits, so get(UC_X86_REG_EAX) gives AX. change_high_halves relies on this.
    // The variable starts at zero because Unicorn writes just as many bytes as the register has.
    uint16_t get(int reg) const {
        uint64_t value = 0;
        uc_reg_read(uc_, reg, &value);
        return uint16_t(value);
    }

    void set(int reg, uint64_t value) { uc_reg_write(uc_, reg, &value); }

    Registers read_registers() const {
        return {get(UC_X86_REG_AX), get(UC_X86_REG_BX), get(UC_X86_REG_CX), get(UC_X86_REG_DX),
                get(UC_X86_REG_SI), get(UC_X86_REG_DI), get(UC_X86_REG_BP), get(UC_X86_REG_SP),
                get(UC_X86_REG_DS), get(UC_X86_REG_ES), get(UC_X86_REG_SS), get(UC_X86_REG_FLAGS)};
    }

    std::string current_address() const {
        // IP is worked out from the linear address of the last instruction hooked: with CS = 1234h
        // and address 12350h it is 0010h.
        return address_text(get(UC_X86_REG_CS), uint16_t(last_address_ - uint32_t(get(UC_X86_REG_CS)) * 16));
    }

    void end_run(RunEnd end, const std::string& why) {
        // Later reasons are dropped. Hooks can still be entered after the stop has been requested,
        // which is why several of them test ended_ first.
        if (ended_) return;
        ended_ = true;
        result_.end = end;
        result_.message = why;
        if (uc_) uc_emu_stop(uc_);
    }

    void set_block(uint16_t paragraphs) {
        // The block starts at the PSP and block_end_ is exclusive. Every finding about stray
        // accesses and stacks is measured against this pair, so it has to follow each successful
        // resize of the program's block.
        block_begin_ = linear_of(program_psp, 0);
        block_end_ = block_begin_ + uint32_t(paragraphs) * 16;
    }

    void note_stack_depth(const StackPointer& stack) {
        // Index 0 means that nothing is recorded yet. Linear addresses are compared, not SP
        // values, so stacks in different segments can be ranked against each other.
        if (result_.deepest_stack.index == 0 || stack.linear() < result_.deepest_stack.linear())
            result_.deepest_stack = stack;
    }

    bool outside_block(uint32_t linear, uint32_t size) const {
        // True if even one byte falls outside. In a block of 2 paragraphs (32 bytes), a word at
        // offset 30 is inside and one at offset 31 is not.
        return linear < block_begin_ || linear + size > block_end_;
    }

    // --- hooks ---------------------------------------------------------

    // Every instruction: counted, classified, and its stack checked. The
    // stubs are the BIOS's, not the program's.
    static void on_instruction(uc_engine*, uint64_t address, uint32_t size, void* self) {
        static_cast<Machine*>(self)->instruction(uint32_t(address), size);
    }

    // The instruction about to run, as the findings record it.
    struct Fetched {
        uint64_t index;
        uint16_t cs;
        uint16_t ip;
        const uint8_t* bytes;
        uint32_t size;
        CpuLevel level;

        ExecutedInstruction executed() const {
            return {index, cs, ip, level, std::vector<uint8_t>(bytes, bytes + size)};
        }
    };

    void instruction(uint32_t address, uint32_t size) {
        // Must come before any early return: SS:SP still points at the word the PUSHF stored, and
        // the instruction about to run may read or move it.
        patch_the_flags_the_last_pushf_stored();
        last_address_ = address;
        in_stub_ = address >= stub_linear && address < stub_end;
        // Leaving here for a stub keeps the INT's cleared interrupt flag away from
        // watch_the_stack. Otherwise the return from each service called with interrupts on would
        // look like a stack switch.
        if (in_stub_ || ended_) return;
        const uint16_t cs = get(UC_X86_REG_CS);
        // Inside a code hook Unicorn's IP is stale; the address is not.
        const uint16_t ip = uint16_t(address - uint32_t(cs) * 16);
        if (size > 15) {  // Unicorn's mark for an opcode it cannot decode
            end_run(RunEnd::invalid_opcode, "invalid opcode at " + address_text(cs, ip));
            return;
        }
        // Tested before the instruction is counted or run: with a limit of 5, five instructions
        // run and the sixth ends the run.
        if (result_.instructions >= setup_.instruction_limit) {
            end_run(RunEnd::instruction_limit, "instruction limit reached at " + address_text(cs, ip));
            return;
        }
        const Fetched fetched = fetch(address, size, cs, ip);
        if (lacks(setup_.processor, fetched.level)) {
            end_on_an_instruction_the_processor_lacks(fetched);
            return;
        }
        // Set after the checks above, so an instruction that was refused is not part of the count.
        // The methods that follow, and the memory and interrupt hooks, take this number as the
        // current index.
        result_.instructions = fetched.index;
        count_by_processor_level(fetched);
        note_what_is_newer_than_the_8086(fetched);
        watch_the_stack(fetched);
        // Kept for memory_access, which runs during the instruction and reports these values as
        // the place of a stray access.
        current_cs_ = cs;
        current_ip_ = ip;
    }

    // The hook runs before each instruction, and flags written from it are
    // lost, so the word the previous PUSHF stored is patched instead.
    void patch_the_flags_the_last_pushf_stored() {
        if (!pushf_before_) return;
        pushf_before_ = false;
        const uint32_t top = linear_of(get(UC_X86_REG_SS), get(UC_X86_REG_SP));
        put_word(memory_.get(), top, stored_flags(setup_.processor, get_word(memory_.get(), top)));
    }

    Fetched fetch(uint32_t address, uint32_t size, uint16_t cs, uint16_t ip) const {
        // An instruction reported at the very top of memory could reach past the buffer, so its
        // bytes are cut off there.
        if (address + size > memory_bytes) size = memory_bytes - address;
        const uint8_t* bytes = memory_.get() + address;
        // The index is provisional: it becomes the instruction count only if instruction() accepts
        // the instruction. The bytes pointer refers to live memory, which the program may
        // overwrite, so a finding that is kept copies them through executed().
        return {result_.instructions + 1, cs, ip, bytes, size, instruction_level(bytes, size)};
    }

    void end_on_an_instruction_the_processor_lacks(const Fetched& fetched) {
        end_run(RunEnd::not_on_processor, std::string(processor_name(setup_.processor)) + " lacks the " +
                                              cpu_level_name(fetched.level) + " instruction " +
                                              hex_bytes(fetched.bytes, fetched.size, " ") + " at " +
                                              address_text(fetched.cs, fetched.ip));
    }

    void count_by_processor_level(const Fetched& fetched) {
        if (needs_386(fetched.level)) ++result_.instructions_386;
        if (fetched.level == CpuLevel::i186) ++result_.instructions_186;
        if (fetched.bytes[0] == popf_opcode && result_.first_popf_index == 0)
            result_.first_popf_index = fetched.index;
        // Only the plain PUSHF: PUSHFD (66h 9Ch) does not exist before the 386.
        pushf_before_ = fetched.size == 1 && fetched.bytes[0] == pushf_opcode &&
                        setup_.processor != Processor::i386_or_later;
    }

    void note_what_is_newer_than_the_8086(const Fetched& fetched) {
        if (fetched.level == CpuLevel::i8086 && !result_.has_above_8086) return;
        const ExecutedInstruction executed = fetched.executed();
        if (!result_.has_above_8086) {
            result_.has_above_8086 = true;
            result_.first_above_8086 = executed;
        }
        // The first instruction above the 8086 is noted whatever the floor is; the floor decides
        // just what counts as a finding. With a floor of i386, a 186 instruction can be the first
        // noted without being a finding.
        if (beyond_floor(fetched.level, setup_.cpu_floor))
            keep_finding(result_.beyond_floor, result_.beyond_floor_count, executed);
    }

    // Its depth, whether it is in the block, where interrupts come back on
    // after a switch, and SS loaded while they are on.
    void watch_the_stack(const Fetched& fetched) {
        const StackPointer stack{fetched.index, get(UC_X86_REG_SS), get(UC_X86_REG_SP)};
        note_stack_depth(stack);
        // Being equal to block_end_ is allowed: an empty stack may start exactly at the end of the
        // block, since the first push goes below it. For the same reason linear() counts SP = 0 as
        // 10000h, the top of the segment.
        if (stack.linear() < block_begin_ || stack.linear() > block_end_)
            keep_finding(result_.stack_outside, result_.stack_outside_count, stack);
        const bool interrupts_on = (get(UC_X86_REG_FLAGS) & interrupt_flag) != 0;
        // Compares with the state seen at the previous program instruction, so interrupts_were_on_
        // must be updated last.
        if (interrupts_on && !interrupts_were_on_) result_.stack_switches.push_back(stack);
        if (interrupts_on && loads_stack_segment(fetched.bytes, fetched.size) &&
            result_.stack_loads_with_interrupts_on.size() < findings_kept)
            result_.stack_loads_with_interrupts_on.push_back(fetched.executed());
        interrupts_were_on_ = interrupts_on;
    }

    static void on_memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* self) {
        static_cast<Machine*>(self)->memory_access(type == UC_MEM_WRITE, uint32_t(address), uint32_t(size));
    }

    void memory_access(bool write, uint32_t linear, uint32_t size) {
        // The IRET of a stub reads the return frame, and that read is not the program's own.
        if (in_stub_) return;
        // Only reads are marked, byte by byte, so a word read at 0500h marks 0500h and 0501h.
        // Services read memory_ directly and never come through here.
        if (!write)
            for (uint32_t i = 0; i != size && linear + i < memory_bytes; ++i)
                result_.data_read[linear + i] = true;
        if (outside_block(linear, size))
            keep_finding(
                result_.stray_accesses, result_.stray_access_count,
                StrayAccess{result_.instructions, current_cs_, current_ip_, linear, uint8_t(size), write});
    }

    // INT n arrives here before anything is pushed, with IP past the INT;
    // it goes on through the IVT as on the real processor. A CPU exception
    // arrives here as well, without an INT instruction before CS:IP.
    static void on_interrupt(uc_engine*, uint32_t number, void* self) {
        static_cast<Machine*>(self)->interrupt(uint8_t(number));
    }

    void interrupt(uint8_t number) {
        if (ended_) return;
        const uint16_t cs = get(UC_X86_REG_CS);
        const uint16_t ip = get(UC_X86_REG_IP);
        const uint8_t* memory = memory_.get();
        const uint32_t next = linear_of(cs, ip);
        // The bytes just before CS:IP tell an INT from an exception: INT 21h at offset 0100h
        // arrives with IP = 0102h and CDh 21h at 0100h. The tests on ip keep the look back inside
        // the segment.
        const bool int_n = ip >= 2 && memory[next - 2] == 0xCD && memory[next - 1] == number;
        const bool int_3 = number == 3 && ip >= 1 && memory[next - 1] == 0xCC;
        const bool into = number == 4 && ip >= 1 && memory[next - 1] == 0xCE;
        if (!int_n && !int_3 && !into) {
            end_run(RunEnd::cpu_exception, "CPU exception " + hex_byte(number) + "h at " + address_text(cs, ip));
            return;
        }
        const uint16_t flags = get(UC_X86_REG_FLAGS);
        const uint16_t ss = get(UC_X86_REG_SS);
        // Room for IP, CS and FLAGS, wrapping within the segment as a push does: SP 0100h becomes
        // 00FAh.
        const uint16_t sp = uint16_t(get(UC_X86_REG_SP) - 6);
        const StackPointer frame{result_.instructions, ss, sp};
        // These writes go straight to memory_ and trigger no memory hook, so the frame has to be
        // checked and its depth noted here.
        if (outside_block(linear_of(ss, sp), 6))
            keep_finding(result_.stack_outside, result_.stack_outside_count, frame);
        note_stack_depth(frame);
        uint8_t* stack = memory_.get();
        // From SP upwards: IP, CS, FLAGS, the order in which IRET pops them and serve() reads
        // them. FLAGS are stored as the caller had them; afterwards the processor's own copy loses
        // the interrupt and trap flags, as on a real INT.
        put_word(stack, linear_of(ss, sp), ip);
        put_word(stack, linear_of(ss, uint16_t(sp + 2)), cs);
        put_word(stack, linear_of(ss, uint16_t(sp + 4)), stored_flags(setup_.processor, flags));
        set(UC_X86_REG_SP, sp);
        set(UC_X86_REG_FLAGS, flags & ~(interrupt_flag | trap_flag));
        set(UC_X86_REG_CS, get_word(memory, number * 4u + 2));
        set(UC_X86_REG_IP, get_word(memory, number * 4u));
    }

    // The IRET stub of a vector is about to run: the call is served here.
    static void on_stub(uc_engine*, uint64_t address, uint32_t, void* self) {
        static_cast<Machine*>(self)->serve(uint8_t(address - stub_linear));
    }

    void serve(uint8_t vector) {
        if (ended_) return;
        ServiceCall call{};
        call.vector = vector;
        call.in = read_registers();
        // The registers as the caller had them at its INT: FLAGS, CS and IP
        // are on the stack, and the IRET restores FLAGS with the result.
        const uint32_t frame = linear_of(call.in.ss, call.in.sp);
        // The return address lies past the INT; CDh and the vector number are two bytes, so a
        // return IP of 0102h gives 0100h.
        call.caller_ip = uint16_t(get_word(memory_.get(), frame) - 2);
        call.caller_cs = get_word(memory_.get(), frame + 2);
        call.in.flags = get_word(memory_.get(), frame + 4);
        // Undoes the 6 bytes of the frame, so that the recorded SP is the caller's.
        call.in.sp = uint16_t(call.in.sp + 6);
        call.instructions_before = result_.instructions;
        // A service changes just what it returns. Of these registers, AX, BX, CX, DX and FLAGS are
        // passed back to the program; a change to another one would be recorded but not take
        // effect.
        call.out = call.in;
        call.handled = true;
        switch (vector) {
        case 0x21: dos_service(call); break;
        case 0x10: video_service(call); break;
        default: call.handled = false; break;
        }
        // A service that clears handled ends the run, but the call is still recorded below, as is
        // the AH=4Ch call that exits.
        if (!call.handled) {
            std::string name = "unhandled INT " + hex_byte(vector) + "h AH=" + hex_byte(call.function()) + "h";
            if (call.is(0x10, 0x12)) name += " BL=" + hex_byte(low_byte(call.in.bx)) + "h";
            end_run(RunEnd::unhandled_service, name);
        }
        set(UC_X86_REG_AX, call.out.ax);
        set(UC_X86_REG_BX, call.out.bx);
        set(UC_X86_REG_CX, call.out.cx);
        set(UC_X86_REG_DX, call.out.dx);
        // Comes after the 16-bit results are set, because it reads them back and keeps them as the
        // low halves.
        if (setup_.services_change_high_halves) change_high_halves();
        // Carry and zero reach the program through the stacked FLAGS; setting the register itself
        // would be undone by the IRET.
        put_word(memory_.get(), frame + 4, call.out.flags);
        result_.calls.push_back(std::move(call));
    }

    // As a resident program hooked into the interrupt may: a different
    // pattern after every call, the 16-bit registers kept.
    void change_high_halves() {
        // The number of calls recorded so far varies the pattern: A5A50000h at the first call,
        // A5A40000h at the second. This works because serve() appends the call afterwards.
        const uint32_t high = (0xA5A5u ^ uint32_t(result_.calls.size())) << 16;
        for (int reg : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                        UC_X86_REG_EDI, UC_X86_REG_EBP})
            set(reg, high | get(reg));
    }

    // Changes the recorded registers, not the processor; serve() carries the flags over to the
    // stack frame.
    static void set_flag(Registers& registers, uint16_t flag, bool on) {
        registers.flags = uint16_t(on ? registers.flags | flag : registers.flags & ~flag);
    }

    // --- INT 21h ---------------------------------------------------------

    void dos_service(ServiceCall& call) {
        switch (call.function()) {
        case 0x06: direct_console_io(call); break;
        case 0x40: write_handle(call); break;
        case 0x44: ioctl(call); break;
        case 0x4A: resize_memory(call); break;
        case 0x4C:
            result_.exit_code = low_byte(call.in.ax);
            end_run(RunEnd::exited, "exited with code " + hex_byte(low_byte(call.in.ax)) + "h");
            break;
        default: call.handled = false; break;
        }
    }

    // AH=06h: DL=FFh reads a key without waiting (zero flag set when none),
    // any other DL is written to standard output.
    void direct_console_io(ServiceCall& call) {
        if (low_byte(call.in.dx) != 0xFF) {
            const uint8_t byte = low_byte(call.in.dx);
            output(1, &byte, 1);
            call.out.ax = uint16_t((call.out.ax & 0xFF00) | byte);
            return;
        }
        // The first poll marks the end of the program's start-up, so the instruction count and the
        // memory chain are captured here once.
        if (++polls_ == 1) {
            result_.instructions_to_first_poll = result_.instructions;
            result_.memory_at_first_poll = memory_chain(memory_.get(), first_mcb);
        }
        // The answer for an exhausted script is worked out first and replaced if a scripted step
        // is left.
        KeyStep step = step_past_the_script();
        if (next_key_ < setup_.keys.size()) {
            step = setup_.keys[next_key_++];
            result_.keys_read = next_key_;
        } else {
            if (is_file(standard_input()) && setup_.end_of_file_switches_to_console) {
                // After this standard_input() reports the keyboard, so the switch happens once and
                // later polls find nothing ready.
                handles()[0] = console_file;
                step = {false, 0};
            }
            // Counts polls past the end of the script, over the whole run and whatever they
            // return; empty polls within the script do not count. With a limit of 10,000, poll
            // 10,001 ends the run.
            if (++idle_polls_ > setup_.idle_poll_limit)
                end_run(RunEnd::idle_poll_limit, "idle-poll limit reached: the wait did not end");
        }
        call.out.ax = uint16_t((call.out.ax & 0xFF00) | (step.ready ? step.byte : 0));
        set_flag(call.out, zero_flag, !step.ready);
    }

    // What handle 0 stands for now: CON once a kernel has switched it there.
    StandardInput standard_input() const {
        return handles()[0] == console_file ? StandardInput::keyboard : setup_.standard_input;
    }

    static bool is_file(StandardInput input) {
        return input == StandardInput::file_giving_zeros || input == StandardInput::file_nothing_ready ||
               input == StandardInput::file_giving_ctrl_z;
    }

    KeyStep step_past_the_script() const {
        switch (standard_input()) {
        case StandardInput::keyboard:
        case StandardInput::file_nothing_ready: return {false, 0};
        case StandardInput::nul_device:
        case StandardInput::file_giving_zeros: return {true, 0x00};
        case StandardInput::file_giving_ctrl_z: return {true, 0x1A};
        }
        return {false, 0};
    }

    // AX=4400h, get device information: DX bit 7 set for a device; AX=4406h,
    // get input status: AL = FFh for a device with a character ready or a
    // file short of its end, else 00h. Handle 0 is the keyboard or a
    // redirection, 1 and 2 the console. NUL's driver never says it is busy,
    // so NUL is always ready.
    void ioctl(ServiceCall& call) {
        const uint8_t function = low_byte(call.in.ax);
        if (function != 0x00 && function != 0x06) {
            // Any other IOCTL function ends the run as unhandled, rather than giving the program
            // an invented answer.
            call.handled = false;
            return;
        }
        const uint16_t handle = call.in.bx;
        if (handle >= handle_table_size || handles()[handle] == closed_handle) {
            call.out.ax = error_invalid_handle;
            set_flag(call.out, carry_flag, true);
            return;
        }
        set_flag(call.out, carry_flag, false);
        const StandardInput input = handle == 0 ? standard_input() : StandardInput::keyboard;
        if (function == 0x00) {
            call.out.dx = is_file(input)                         ? file_on_drive_c
                          : input == StandardInput::nul_device ? nul_device_information
                                                               : console_device_information;
            return;
        }
        const bool script_left = next_key_ < setup_.keys.size();
        // For a file, a step left means data left, even if that step is an empty poll; for the
        // keyboard the next step must hold a key. Asking uses up no step: only AH=06h moves
        // next_key_ on.
        const bool ready = input == StandardInput::nul_device ||
                           (is_file(input) ? script_left : script_left && setup_.keys[next_key_].ready);
        call.out.ax = uint16_t((call.out.ax & 0xFF00) | (ready ? 0xFF : 0x00));
    }

    void write_handle(ServiceCall& call) {
        const uint16_t handle = call.in.bx;
        const uint16_t count = call.in.cx;
        // The bytes are recorded before the handle is checked, so a failed write shows them as
        // well. The offset wraps at 64 KiB and stays within DS.
        for (uint16_t i = 0; i != count; ++i)
            call.bytes.push_back(memory_.get()[linear_of(call.in.ds, uint16_t(call.in.dx + i))]);

        const uint8_t* handles = this->handles();
        const bool open = handle < handle_table_size && handles[handle] != closed_handle;
        // Compared before the counter goes up, so faulty_write = 0 picks the first write to handle
        // 1.
        const bool faulty =
            handle == 1 && (setup_.faulty_write < 0 || setup_.faulty_write == writes_to_standard_output_);
        if (handle == 1) ++writes_to_standard_output_;
        if (!open || (faulty && setup_.write_fault == WriteFault::carry_set)) {
            call.out.ax = open ? error_access_denied : error_invalid_handle;
            set_flag(call.out, carry_flag, true);
            return;
        }
        // A short write reports success with carry clear: of 5 bytes, 2 are written and AX is 2.
        // The program can notice it only by comparing AX with the count it asked for.
        const uint16_t written = faulty && setup_.write_fault == WriteFault::short_count ? count / 2 : count;
        // A handle open on something other than the console accepts the bytes, but they appear
        // neither on the screen nor in standard_output.
        if (handles[handle] == console_file) output(handle, call.bytes.data(), written);
        call.out.ax = written;
        set_flag(call.out, carry_flag, false);
    }

    void output(uint16_t handle, const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i != count; ++i) {
            if (handle == 1) result_.standard_output.push_back(bytes[i]);
            console_output(memory_.get(), setup_.geometry, bytes[i]);
        }
    }

    void resize_memory(ServiceCall& call) {
        const Resize resize = resize_block(memory_.get(), call.in.es, call.in.bx);
        if (resize.error != 0) {
            call.out.ax = resize.error;
            call.out.bx = resize.largest;
            set_flag(call.out, carry_flag, true);
            return;
        }
        // Without this, accesses to memory the program has just given back would still count as
        // inside its block. Resizing another block leaves the limits alone.
        if (call.in.es == program_psp) set_block(call.in.bx);
        set_flag(call.out, carry_flag, false);
    }

    // --- INT 10h ---------------------------------------------------------

    void video_service(ServiceCall& call) {
        uint8_t* memory = memory_.get();
        const ScreenGeometry& geometry = setup_.geometry;
        switch (call.function()) {
        case 0x0F:  // get video mode: AL mode, AH columns, BH active page
            // With 80 columns, AH is 50h.
            call.out.ax = uint16_t(geometry.columns << 8 | video_mode(geometry));
            call.out.bx = uint16_t(call.out.bx & 0x00FF);
            break;
        case 0x12:  // BL=10h, get EGA information; without an EGA nothing changes
            // With BL = 10h and no EGA, the call counts as handled and returns its registers
            // unchanged, which is how a program learns that there is no EGA.
            if (low_byte(call.in.bx) != 0x10) {
                call.handled = false;
            } else if (geometry.ega_answers) {
                call.out.bx = 0x0003;  // colour, 256 KiB
                call.out.cx = 0x0009;  // no feature bits, switches 9
            }
            break;
        case 0x06:  // scroll window up
            // AL is the number of lines and BH the attribute for the blank ones; CH, CL are the
            // top left row and column, DH, DL the bottom right.
            scroll_window_up(memory, geometry, low_byte(call.in.ax), high_byte(call.in.bx),
                             {high_byte(call.in.cx), low_byte(call.in.cx)},
                             {high_byte(call.in.dx), low_byte(call.in.dx)});
            break;
        case 0x02:  // set cursor position
            set_cursor(memory, high_byte(call.in.bx), {high_byte(call.in.dx), low_byte(call.in.dx)});
            break;
        default: call.handled = false; break;
        }
    }

    const MzImage& image_;
    const RunSetup& setup_;
    RunResult result_;
    std::unique_ptr<uint8_t, AlignedMemory> memory_;
    uc_engine* uc_ = nullptr;
    bool ended_ = false;
    bool in_stub_ = false;
    bool pushf_before_ = false;
    bool interrupts_were_on_ = true;
    uint16_t entry_cs_ = 0;
    uint16_t entry_ip_ = 0;
    uint16_t current_cs_ = 0;
    uint16_t current_ip_ = 0;
    uint32_t last_address_ = 0;
    uint32_t block_begin_ = 0;
    uint32_t block_end_ = 0;
    size_t next_key_ = 0;
    uint64_t polls_ = 0;
    uint32_t idle_polls_ = 0;
    int writes_to_standard_output_ = 0;
};

}  // namespace

KeyScript key_script(unsigned empty_polls, const std::vector<uint8_t>& bytes) {
    // key_script(2, {'A'}) gives three steps: two polls that find nothing, then one that finds
    // 'A'.
    KeyScript script(empty_polls, KeyStep{false, 0});
    for (uint8_t byte : bytes) script.push_back({true, byte});
    return script;
}

std::vector<ServiceCall> RunResult::calls_of(uint8_t vector, uint8_t ah) const {
    // Returns copies in the order the calls were made, including those that failed or were not
    // handled.
    std::vector<ServiceCall> matching;
    for (const ServiceCall& call : calls)
        if (call.is(vector, ah)) matching.push_back(call);
    return matching;
}

// The Machine is a temporary that lasts until run() has returned, so each call starts from fresh
// memory and a new engine, and the result owns its data.
RunResult run_program(const MzImage& image, const RunSetup& setup) { return Machine(image, setup).run(); }

}  // namespace emulator
