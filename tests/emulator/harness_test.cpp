// The harness itself: its MZ loader, memory arena and screen, and what it
// notices in a run, shown on the probe fixture (one small program per
// scenario, picked by the first byte of the tail) and on synthetic data.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_machine.h"
#include "memory_words.h"
#include "trace_text.h"

#ifndef FIXTURES_DIR
#error "the build sets FIXTURES_DIR"
#endif

namespace {

using namespace emulator;

MzImage fixture(const char* name) {
    return parse_mz(read_file_bytes(std::string(FIXTURES_DIR) + "/" + name));
}

RunResult run_probe(char scenario, RunSetup setup = {}) {
    static const MzImage probe = fixture("PROBE.EXE");
    setup.tail = tail_of(std::string(1, scenario));
    return run_program(probe, setup);
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A table's row by its name.
template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// An exit code counts only from a run that reached 4Ch.
::testing::AssertionResult exited_with(const RunResult& result, int code) {
    if (result.end != RunEnd::exited)
        return ::testing::AssertionFailure() << "no exit: " << run_end_name(result.end) << ": " << result.message;
    if (result.exit_code != code)
        return ::testing::AssertionFailure() << "exit code " << result.exit_code << ", not " << code;
    return ::testing::AssertionSuccess();
}

// --- the MZ loader -------------------------------------------------------

std::vector<uint8_t> header(uint16_t last_page_bytes, uint16_t pages, uint16_t relocations,
                            uint16_t header_paragraphs, size_t file_bytes) {
    std::vector<uint8_t> file(file_bytes, 0);
    const uint16_t fields[] = {
        0x5A4D, last_page_bytes, pages, relocations, header_paragraphs, 0, 0xFFFF, 0, 0x100, 0, 0, 0, 0x1C,
        0};
    for (size_t i = 0; i != 14 && 2 * i + 1 < file.size(); ++i) put_word(file.data(), uint32_t(2 * i), fields[i]);
    return file;
}

struct ImageSize {
    const char* name;
    std::vector<uint8_t> file;
    size_t load_module_bytes;
};

void PrintTo(const ImageSize& c, std::ostream* out) { *out << c.name; }

const ImageSize image_sizes[] = {
    {"OnePage", header(0x65, 1, 0, 2, 0x65), 0x65 - 0x20},
    {"LastPageBytes0MeansAFullPage", header(0, 2, 0, 2, 1024), 1024 - 0x20},
    {"TwoPagesLongerHeader", header(0x10, 2, 0, 4, 600), 512 + 0x10 - 0x40},
};

class MzImageSize : public ::testing::TestWithParam<ImageSize> {};

TEST_P(MzImageSize, ComesFromPagesAndTheLastPagesBytes) {
    EXPECT_EQ(parse_mz(GetParam().file).load_module.size(), GetParam().load_module_bytes);
}

INSTANTIATE_TEST_SUITE_P(MzLoader, MzImageSize, ::testing::ValuesIn(image_sizes), case_name<ImageSize>);

std::vector<uint8_t> unsigned_file() {
    std::vector<uint8_t> file = header(0x40, 1, 0, 2, 0x40);
    file[0] = 'X';
    return file;
}

struct RefusedFile {
    const char* name;
    std::vector<uint8_t> file;
};

void PrintTo(const RefusedFile& c, std::ostream* out) { *out << c.name; }

const RefusedFile refused_files[] = {
    {"ShorterThanAHeader", std::vector<uint8_t>(10, 0)},
    {"NoSignature", unsigned_file()},
    {"ShorterThanItsPagesSay", header(0, 2, 0, 2, 600)},
    {"HeaderBeyondTheImage", header(0x20, 1, 0, 4, 0x20)},
    {"RelocationTableBeyondTheHeader", header(0x40, 1, 2, 2, 0x40)},
};

class MzRefusal : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(MzRefusal, RefusesAFileItCannotLoad) { EXPECT_NE(parse_mz(GetParam().file).error, ""); }

INSTANTIATE_TEST_SUITE_P(MzLoader, MzRefusal, ::testing::ValuesIn(refused_files), case_name<RefusedFile>);

TEST(MzLoader, ReadsTheFixturesHeader) {
    const MzImage image = fixture("PROBE.EXE");
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.load_module.size(), image.file_bytes - 0x20);
    ASSERT_EQ(image.relocations.size(), 1u);
    EXPECT_EQ(image.initial_cs, 0);
    EXPECT_EQ(image.initial_ss, 0);
}

TEST(MzLoader, RelocatesSegmentsAndEntersWithDosRegisters) {
    EXPECT_TRUE(exited_with(run_probe('R'), 0));  // the relocated word holds the load segment
    EXPECT_TRUE(exited_with(run_probe('E'), 0));  // DS = ES = PSP, SS:SP from the header, IF set
}

// --- the memory arena ----------------------------------------------------

class Arena : public ::testing::Test {
protected:
    // A program's block of 100h paragraphs at 1000h, then 6FFh free ones.
    void SetUp() override {
        memory.assign(0x100000, 0);
        write_mcb(memory.data(), 0x0FFF, false, 0x1000, 0x100);
        write_mcb(memory.data(), 0x1100, true, free_owner, 0x6FF);
    }
    std::vector<MemoryBlock> chain() const { return memory_chain(memory.data(), 0x0FFF); }
    std::vector<uint8_t> memory;
};

TEST_F(Arena, ShrinkingSplitsOffAFreeBlock) {
    const Resize resize = resize_block(memory.data(), 0x1000, 0x40);
    EXPECT_EQ(resize.error, 0);
    const std::vector<MemoryBlock> expected = {{0x1000, 0x1000, 0x40, false},
                                               {0x1041, free_owner, 0x800 - 0x41, true}};
    EXPECT_EQ(chain(), expected);
}

TEST_F(Arena, GrowingTakesTheFreeBlockThatFollows) {
    EXPECT_EQ(resize_block(memory.data(), 0x1000, 0x300).error, 0);
    const std::vector<MemoryBlock> expected = {{0x1000, 0x1000, 0x300, false},
                                               {0x1301, free_owner, 0x800 - 0x301, true}};
    EXPECT_EQ(chain(), expected);
}

TEST_F(Arena, GrowingBeyondTheArenaFailsWithTheLargestSize) {
    const Resize resize = resize_block(memory.data(), 0x1000, 0x900);
    EXPECT_EQ(resize.error, 8);
    EXPECT_EQ(resize.largest, 0x800);
}

TEST_F(Arena, ASegmentWithoutAnMcbIsNoBlock) {
    EXPECT_EQ(resize_block(memory.data(), 0x1234, 0x10).error, 9);
}

// --- the screen ----------------------------------------------------------

TEST(Screen, ConsoleOutputWrapsAtTheLastColumnAndScrollsAtTheBottom) {
    std::vector<uint8_t> memory(0x100000, 0);
    const ScreenGeometry geometry{40, 25, true};
    write_video_bios_data(memory.data(), geometry);
    scroll_window_up(memory.data(), geometry, 0, 0x07, {0, 0}, {24, 39});
    set_cursor(memory.data(), 0, {24, 38});
    for (uint8_t byte : std::string("ABC\tD\r\nE")) console_output(memory.data(), geometry, byte);
    const TextScreen screen = read_screen(memory.data(), geometry);
    EXPECT_EQ(screen.row_text(22), std::string(38, ' ') + "AB");
    EXPECT_EQ(screen.row_text(23), "C       D" + std::string(31, ' '));
    EXPECT_EQ(screen.row_text(24), "E" + std::string(39, ' '));
    EXPECT_EQ(screen.cursor.row, 24);
    EXPECT_EQ(screen.cursor.column, 1);
    EXPECT_EQ(screen.attribute(24, 39), 0x07);
}

TEST(Screen, ScrollingAWindowMovesItsRowsUpAndBlanksTheLast) {
    std::vector<uint8_t> memory(0x100000, 0);
    const ScreenGeometry geometry{80, 25, false};
    scroll_window_up(memory.data(), geometry, 0, 0x07, {0, 0}, {0xFF, 0xFF});  // clipped to the screen
    for (uint8_t byte : std::string("1\r\n2\r\n3")) console_output(memory.data(), geometry, byte);
    scroll_window_up(memory.data(), geometry, 1, 0x4E, {1, 0}, {2, 9});
    const TextScreen screen = read_screen(memory.data(), geometry);
    EXPECT_EQ(screen.row_text(0)[0], '1');
    EXPECT_EQ(screen.row_text(1)[0], '3');
    EXPECT_EQ(screen.row_text(2)[0], ' ');
    EXPECT_EQ(screen.attribute(2, 9), 0x4E);
    EXPECT_EQ(screen.attribute(2, 10), 0x07);
}

// --- what a run notices --------------------------------------------------

struct Ending {
    char scenario;
    RunEnd end;
    const char* message_start;
};

const Ending endings[] = {
    {'U', RunEnd::unhandled_service, "unhandled INT 21h AH=09h"},
    {'V', RunEnd::unhandled_service, "unhandled INT 16h AH=00h"},
    {'D', RunEnd::cpu_exception, "CPU exception 00h"},
    {'I', RunEnd::invalid_opcode, "invalid opcode at "},
    {'L', RunEnd::instruction_limit, "instruction limit"},
    {'P', RunEnd::idle_poll_limit, "idle-poll limit"},
    {'H', RunEnd::exited, "exited with code 00h"},
    {'G', RunEnd::exited, "exited with code 00h"},
    {'W', RunEnd::exited, "exited with code 00h"},
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << "scenario " << ending.scenario; }

class RunEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(RunEnding, SaysWhyTheRunEnded) {
    RunSetup setup;
    setup.keys = {};
    setup.instruction_limit = 20'000;
    setup.idle_poll_limit = 50;
    const RunResult result = run_probe(GetParam().scenario, setup);
    EXPECT_EQ(result.end, GetParam().end) << result.message;
    EXPECT_EQ(result.message.rfind(GetParam().message_start, 0), 0u) << result.message;
    // A run that never got to 4Ch has no exit code, so no check of one passes.
    if (GetParam().end != RunEnd::exited) {
        EXPECT_EQ(result.exit_code, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Probe, RunEnding, ::testing::ValuesIn(endings),
                         [](const auto& info) { return std::string(1, info.param.scenario); });

TEST(Run, StopsAtTheInstructionLimitAndTheIdlePollLimit) {
    RunSetup setup;
    setup.keys = {};
    setup.instruction_limit = 12'345;
    EXPECT_EQ(run_probe('L', setup).instructions, 12'345u);
    setup.idle_poll_limit = 50;
    EXPECT_EQ(run_probe('P', setup).calls_of(0x21, 0x06).size(), 51u);
}

TEST(Run, RecordsTheUnhandledCallWithItsRegisters) {
    const RunResult result = run_probe('U');
    ASSERT_FALSE(result.calls.empty());
    const ServiceCall& call = result.calls.back();
    EXPECT_FALSE(call.handled);
    EXPECT_EQ(call.vector, 0x21);
    EXPECT_EQ(call.in.ax, 0x0955);  // AL still holds the scenario's letter
    EXPECT_EQ(call.caller_cs, program_psp + 0x10);
}

TEST(Run, ChainedVectorsReachTheServiceThroughTheIvt) {
    const RunResult result = run_probe('H');
    EXPECT_TRUE(exited_with(result, 0));  // the handler ran once and the write did not fail
    EXPECT_EQ(text_of(result.standard_output), "HOOKED");
}

TEST(Run, ResizeFailuresReturnCarryTheErrorAndTheLargestSize) {
    const RunResult result = run_probe('G');
    EXPECT_TRUE(exited_with(result, 0));  // the program saw the carry flag
    const std::vector<ServiceCall> resizes = result.calls_of(0x21, 0x4A);
    ASSERT_EQ(resizes.size(), 3u);
    EXPECT_EQ(resizes[0].out.ax, 8);
    EXPECT_EQ(resizes[0].out.bx, arena_end - program_psp);
    EXPECT_TRUE(resizes[0].out.flags & carry_flag);
    EXPECT_FALSE(resizes[2].out.flags & carry_flag);
}

TEST(Run, RecordsAccessesOutsideTheBlock) {
    const RunResult result = run_probe('O');
    const uint16_t block = result.calls_of(0x21, 0x4A).at(0).in.bx;
    ASSERT_EQ(result.stray_accesses.size(), 2u);
    EXPECT_EQ(result.stray_accesses[0].linear, (program_psp + block) * 16u);
    EXPECT_TRUE(result.stray_accesses[0].write);
    EXPECT_EQ(result.stray_accesses[1].linear, bios_rows_minus_one);
    EXPECT_FALSE(result.stray_accesses[1].write);
    EXPECT_TRUE(result.was_read(bios_rows_minus_one));
    EXPECT_EQ(result.stack_outside_count, 0u);
}

TEST(Run, TheDeepestStackPositionCountsTheFramesItsIntsPush) {
    // Scenario W pushes nothing itself; its INT 21h calls push FLAGS, CS and IP.
    const RunResult result = run_probe('W');
    EXPECT_EQ(result.deepest_stack.ss, result.initial_stack.ss);
    EXPECT_EQ(result.deepest_stack.sp, result.initial_stack.sp - 6);
}

TEST(Run, RecordsAStackOutsideTheBlock) { EXPECT_GT(run_probe('S').stack_outside_count, 0u); }

TEST(Run, FlagsInstructionsBeyondTheFloor) {
    const RunResult bswap = run_probe('B');
    ASSERT_EQ(bswap.beyond_floor_count, 1u);
    EXPECT_EQ(bswap.beyond_floor[0].level, CpuLevel::above_386);
    EXPECT_EQ(bswap.beyond_floor[0].bytes, (std::vector<uint8_t>{0x66, 0x0F, 0xC8}));  // bswap eax
    const RunResult fninit = run_probe('F');
    ASSERT_EQ(fninit.beyond_floor_count, 1u);
    EXPECT_EQ(fninit.beyond_floor[0].level, CpuLevel::x87);
}

struct FloorCase {
    const char* name;
    CpuLevel floor;
    std::vector<CpuLevel> flagged;
};

void PrintTo(const FloorCase& c, std::ostream* out) { *out << c.name; }

// Scenario C runs push imm (186), smsw (286) and movzx (386).
const FloorCase floors[] = {
    {"Floor8086", CpuLevel::i8086, {CpuLevel::i186, CpuLevel::i286, CpuLevel::i386}},
    {"Floor186", CpuLevel::i186, {CpuLevel::i286, CpuLevel::i386}},
    {"Floor386", CpuLevel::i386, {}},
};

class Floor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(Floor, FlagsWhatIsNewerThanTheFloorAndCounts386OnlyInstructions) {
    RunSetup setup;
    setup.cpu_floor = GetParam().floor;
    const RunResult result = run_probe('C', setup);
    std::vector<CpuLevel> flagged;
    for (const ExecutedInstruction& instruction : result.beyond_floor) flagged.push_back(instruction.level);
    EXPECT_EQ(flagged, GetParam().flagged);
    EXPECT_EQ(result.instructions_386, 1u);
    EXPECT_EQ(result.instructions_186, 1u);
    EXPECT_EQ(result.first_above_8086.level, CpuLevel::i186);
}

INSTANTIATE_TEST_SUITE_P(Probe, Floor, ::testing::ValuesIn(floors), case_name<FloorCase>);

struct LackedCase {
    const char* name;
    char scenario;
    Processor processor;
    const char* message;  // empty: the run exits
    // Those run before it ended, past scenario C's choice; -1: not checked.
    int instructions_past_the_choice;
};

void PrintTo(const LackedCase& c, std::ostream* out) { *out << c.name; }

// Scenario C runs push imm (186), smsw (286) and movzx (386) after the
// choice of scenario; scenario F an x87 instruction. The one a processor
// lacks is not run, and the run ends naming it.
const LackedCase lacked_cases[] = {
    {"PushImmediateOn8086", 'C', Processor::i8086, "an 8086 lacks the 186 instruction 6A 07 at ", 0},
    {"MovzxOn286", 'C', Processor::i286, "a 286 lacks the 386 instruction 0F B6 C0 at ", 3},
    {"X87On8086", 'F', Processor::i8086, "an 8086 lacks the x87 instruction DB E3 at ", -1},
    {"AllOn386", 'C', Processor::i386_or_later, "", -1},
};

class LackedInstruction : public ::testing::TestWithParam<LackedCase> {};

TEST_P(LackedInstruction, EndsTheRunBeforeItRunsAndIsNamed) {
    const LackedCase& c = GetParam();
    RunSetup setup;
    setup.processor = c.processor;
    const RunResult result = run_probe(c.scenario, setup);
    if (*c.message == 0) {
        EXPECT_TRUE(exited_with(result, 0));
        return;
    }
    EXPECT_EQ(result.end, RunEnd::not_on_processor) << result.message;
    EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
    EXPECT_EQ(result.exit_code, -1);
    if (c.instructions_past_the_choice >= 0) {
        // The instructions before the push: all but push, pop, smsw, movzx
        // and the way out (jmp, mov, int).
        const uint64_t choice = run_probe('C', {}).instructions - 7;
        EXPECT_EQ(result.instructions, choice + uint64_t(c.instructions_past_the_choice));
    }
}

INSTANTIATE_TEST_SUITE_P(Probe, LackedInstruction, ::testing::ValuesIn(lacked_cases), case_name<LackedCase>);

struct ProcessorCase {
    const char* name;
    Processor processor;
    uint8_t pushed_bits;    // scenario N's exit code: bits 12-15 after loading 0, then after F000h
    uint16_t int_flags_bits;  // bits 12-15 in the FLAGS its INT 21h stored
};

void PrintTo(const ProcessorCase& c, std::ostream* out) { *out << c.name; }

const ProcessorCase processors[] = {
    {"8086", Processor::i8086, 0xFF, 0xF000},
    {"286", Processor::i286, 0x00, 0x0000},
    {"386", Processor::i386_or_later, 0x07, 0x7000},
};

class StoredFlags : public ::testing::TestWithParam<ProcessorCase> {};

TEST_P(StoredFlags, PushfAndIntStoreFlagsBits12To15AsTheProcessorDoes) {
    RunSetup setup;
    setup.processor = GetParam().processor;
    const RunResult result = run_probe('N', setup);
    ASSERT_TRUE(exited_with(result, GetParam().pushed_bits));
    EXPECT_EQ(result.calls.back().in.flags & 0xF000, GetParam().int_flags_bits);
}

INSTANTIATE_TEST_SUITE_P(Probe, StoredFlags, ::testing::ValuesIn(processors), case_name<ProcessorCase>);

// The address space this process has mapped, in bytes.
rlim_t address_space_in_use() {
    unsigned long pages = 0;
    FILE* statm = fopen("/proc/self/statm", "r");
    if (statm && fscanf(statm, "%lu", &pages) != 1) pages = 0;
    if (statm) fclose(statm);
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// In a child of the test: a run with less address space to spare than the
// PC's megabyte. It says how the run ended, and exits 0 for the end wanted.
[[noreturn]] void run_without_room_for_the_pc(const MzImage& image) {
    const rlimit limit{address_space_in_use() + 0x80000, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    const RunResult result = run_program(image, {});
    fprintf(stderr, "%s: %s\n", run_end_name(result.end), result.message.c_str());
    _exit(result.end == RunEnd::emulator_error && result.exit_code == -1 ? 0 : 1);
}

// Without room for the PC's memory there is no run, and it ends as any
// other fault of the emulator's own does, with a reason and no exit code.
TEST(RunDeathTest, WithoutMemoryForThePcEndsAsAnEmulatorError) {
    const MzImage probe = fixture("PROBE.EXE");
    EXPECT_EXIT(run_without_room_for_the_pc(probe), ::testing::ExitedWithCode(0),
                "^emulator error: aligned_alloc failed");
}

TEST(Run, ConsoleOutputThroughFunction06GoesToStandardOutput) {
    EXPECT_EQ(text_of(run_probe('W').standard_output), "Z");
}

}  // namespace
