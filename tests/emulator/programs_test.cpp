// PROGRAM1.EXE .. PROGRAM3.EXE of the dos and dos-O2 presets, run in the
// emulator harness as an 8086 runs them and checked call by call: which DOS
// and BIOS service, with which registers, in which order, touching which
// memory. REFERENCE.EXE, PROGRAM1's run written by hand for the 8086, runs
// the same cases, so a failure that it shares points at the harness.
//
// A table's test runs once for each executable and row, named after both
// (Program2O2_Ega43Rows), so that a failing row runs alone with
// --gtest_filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "dos_machine.h"
#include "hex_text.h"
#include "support/bytes.h"
#include "support/run_cases.h"
#include "trace_text.h"

#if !defined(REFERENCE_PROGRAM) || !defined(DOS_PROGRAMS_DIR) || !defined(DOS_O2_PROGRAMS_DIR) || \
    !defined(TRACES_DIR) || !defined(DOS_STACK_BYTES)
#error "the build sets REFERENCE_PROGRAM, DOS_PROGRAMS_DIR, DOS_O2_PROGRAMS_DIR, TRACES_DIR, DOS_STACK_BYTES"
#endif

namespace {

using namespace emulator;
using ::testing::Combine;
using ::testing::ValuesIn;

// What sets the C++ build apart from the reference: its data and stack
// share the PSP's segment, SS = DS. The reference's stack is in the load
// segment, where its header puts it.
struct Executable {
    std::string name;
    std::string directory;
    std::string file;
    char digit;
    bool is_reference;
};

void PrintTo(const Executable& executable, std::ostream* out) { *out << executable.file; }

std::vector<Executable> executables() {
    const std::string reference = REFERENCE_PROGRAM;
    const size_t slash = reference.find_last_of('/');
    std::vector<Executable> list = {
        {"Reference", reference.substr(0, slash), reference.substr(slash + 1), '1', true}};
    for (char digit : {'1', '2', '3'}) {
        const std::string file = std::string("PROGRAM") + digit + ".EXE";
        list.push_back({std::string("Program") + digit, DOS_PROGRAMS_DIR, file, digit, false});
        list.push_back({std::string("Program") + digit + "O2", DOS_O2_PROGRAMS_DIR, file, digit, false});
    }
    return list;
}

const std::string prompt = "PRESS ANY KEY TO CONTINUE -->";
const ScreenGeometry vga{80, 25, true};

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string hex(unsigned value) { return hex_byte(value) + "h"; }

// The ten writes of a run, the wait for the key falling after the sixth.
std::vector<std::string> expected_writes(const std::string& announce, const std::string& tail) {
    return {announce, tail, "\r\n", "", "\r\n", prompt, "", "\r\n", "", "\r\n"};
}

std::string concatenated(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
}

std::string service_name(const ServiceCall& call) { return hex(call.vector) + "/" + hex(call.function()); }

std::vector<std::string> service_names(const RunResult& result) {
    std::vector<std::string> names;
    for (const ServiceCall& call : result.calls) names.push_back(service_name(call));
    return names;
}

// The services of a run on the keyboard whose wait uses up the key
// script: one question about standard input before the first poll, then
// one poll per step.
std::vector<std::string> expected_services(const KeyScript& keys) {
    std::vector<std::string> names = {"21h/4Ah", "10h/0Fh", "10h/12h", "10h/06h", "10h/02h"};
    names.insert(names.end(), 6, "21h/40h");
    names.push_back("21h/44h");
    names.insert(names.end(), keys.size(), "21h/06h");
    names.insert(names.end(), 4, "21h/40h");
    names.push_back("21h/4Ch");
    return names;
}

struct Expected {
    std::string tail_shown;
    KeyScript keys = RunSetup{}.keys;
    ScreenGeometry geometry = vga;
};

// A test's executable: its parameter, or the first of the tuple whose
// others are rows of tables.
const Executable& executable_of(const Executable& executable) { return executable; }

template <typename... Rows>
const Executable& executable_of(const std::tuple<Executable, Rows...>& param) {
    return std::get<0>(param);
}

template <typename Param>
class ExecutableTest : public ::testing::TestWithParam<Param> {
protected:
    const Executable& executable() const { return executable_of(this->GetParam()); }

    void SetUp() override {
        const std::string path = executable().directory + "/" + executable().file;
        const std::vector<uint8_t> file = read_file_bytes(path);
        ASSERT_FALSE(file.empty())
            << path
            << " is missing: build the dos and dos-O2 presets first "
               "(cmake --preset dos && cmake --build --preset dos, and the same for dos-O2)";
        image = parse_mz(file);
        ASSERT_EQ(image.error, "") << path;
    }

    // On an 8086 unless a case says otherwise: an instruction it lacks
    // ends the run.
    RunResult run(RunSetup setup, Processor processor = Processor::i8086) const {
        setup.program_name = executable().file;
        setup.processor = processor;
        return run_program(image, setup);
    }

    std::string announce() const { return std::string("NOW EXECUTING PROGRAM") + executable().digit + " "; }

    // The whole run: the clearing, the ten writes around the wait, the
    // polls, the exit with code 0, and no call besides.
    void expect_the_run(const RunResult& result, const Expected& expected) const {
        SCOPED_TRACE(trace_text(result));
        EXPECT_EQ(result.end, RunEnd::exited) << result.message;
        EXPECT_EQ(result.exit_code, 0);
        ASSERT_EQ(service_names(result), expected_services(expected.keys));

        const ServiceCall& ega = result.calls[2];
        const ServiceCall& scroll = result.calls[3];
        const ServiceCall& cursor = result.calls[4];
        EXPECT_EQ(low_byte(ega.in.bx), 0x10);
        EXPECT_EQ(low_byte(scroll.in.ax), 0x00);
        EXPECT_EQ(high_byte(scroll.in.bx), 0x07);
        EXPECT_EQ(scroll.in.cx, 0x0000);
        EXPECT_EQ(high_byte(scroll.in.dx), expected.geometry.rows - 1);
        EXPECT_EQ(low_byte(scroll.in.dx), expected.geometry.columns - 1);
        EXPECT_EQ(high_byte(cursor.in.bx), 0x00);
        EXPECT_EQ(cursor.in.dx, 0x0000);

        const std::vector<ServiceCall> writes = result.calls_of(0x21, 0x40);
        const std::vector<std::string> pieces = expected_writes(announce(), expected.tail_shown);
        for (size_t i = 0; i != pieces.size(); ++i) {
            EXPECT_EQ(writes[i].in.bx, 1) << "write " << i;
            EXPECT_EQ(writes[i].in.cx, pieces[i].size()) << "write " << i;
            EXPECT_EQ(text_of(writes[i].bytes), pieces[i]) << "write " << i;
        }
        for (const ServiceCall& poll : result.calls_of(0x21, 0x06)) EXPECT_EQ(low_byte(poll.in.dx), 0xFF);
        for (const ServiceCall& ioctl : result.calls_of(0x21, 0x44)) {
            EXPECT_EQ(ioctl.in.ax, 0x4400) << "get device information";
            EXPECT_EQ(ioctl.in.bx, 0) << "of standard input";
        }
        EXPECT_EQ(low_byte(result.calls.back().in.ax), 0x00);
    }

    MzImage image;
};

// One test for each executable.
using EachExecutable = ExecutableTest<Executable>;

// One test for each executable and each row of a table.
template <typename Row>
class EachExecutableAndRow : public ExecutableTest<std::tuple<Executable, Row>> {
protected:
    const Row& row() const { return std::get<1>(this->GetParam()); }
};

// The executable's name, then each row's: Program1O2_TabLed_F1.
struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<Executable>& info) const { return info.param.name; }

    template <typename... Rows>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<Executable, Rows...>>& info) const {
        return std::apply(
            [](const Executable& executable, const Rows&... rows) {
                return (executable.name + ... + ("_" + std::string(rows.name)));
            },
            info.param);
    }
};

#define FOR_EACH_EXECUTABLE(suite) \
    INSTANTIATE_TEST_SUITE_P(Executables, suite, ValuesIn(executables()), CaseName())

#define FOR_EACH_EXECUTABLE_AND_ROW(suite, rows) \
    INSTANTIATE_TEST_SUITE_P(Executables, suite, Combine(ValuesIn(executables()), ValuesIn(rows)), CaseName())

// --- start-up ------------------------------------------------------------

// SS:SP just after the last stack switch before the call (interrupts back
// on), or the header's stack when the program kept it.
StackPointer stack_top_before(const RunResult& result, uint64_t instructions) {
    StackPointer top = result.initial_stack;
    for (const StackPointer& pointer : result.stack_switches)
        if (pointer.index <= instructions) top = pointer;
    return top;
}

class StartUp : public EachExecutable {};

TEST_P(StartUp, FirstShrinksTheBlockToThePspCodeDataAndStack) {
    RunSetup setup;
    setup.keys = key_script(2, {'A'});
    const RunResult result = run(setup);
    ASSERT_FALSE(result.calls.empty()) << result.message;
    const ServiceCall& resize = result.calls[0];
    ASSERT_TRUE(resize.is(0x21, 0x4A)) << describe_call(resize);
    EXPECT_EQ(resize.in.es, result.psp_segment);
    const uint32_t top = stack_top_before(result, resize.instructions_before).linear();
    EXPECT_EQ(resize.in.bx, (top - result.psp_segment * 16u + 15) / 16)
        << "the stack's top is at linear " << std::hex << top;

    // While it waits for its key, the block is just that, and what followed
    // it at load time is free.
    const uint16_t block = resize.in.bx;
    const std::vector<MemoryBlock>& chain = result.memory_at_first_poll;
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[1], (MemoryBlock{result.psp_segment, result.psp_segment, block, false}));
    EXPECT_EQ(chain[2], (MemoryBlock{uint16_t(result.psp_segment + block + 1), free_owner,
                                     uint16_t(arena_end - result.psp_segment - block - 1), true}));
}

TEST_P(StartUp, SwitchesTheStackWithInterruptsOff) {
    const RunResult result = run({});
    for (const ExecutedInstruction& load : result.stack_loads_with_interrupts_on)
        ADD_FAILURE() << "SS loaded with interrupts on at " << std::hex << load.cs << ":" << load.ip;
    ASSERT_FALSE(result.calls.empty());
    // The switch is complete, SS = DS with SP at the top, before 4Ah. The
    // reference keeps the stack DOS set up from its header.
    const ServiceCall& resize = result.calls[0];
    if (!executable().is_reference) {
        EXPECT_EQ(resize.in.ss, resize.in.ds);
    }
    EXPECT_LE(resize.in.sp, stack_top_before(result, resize.instructions_before).sp);
}

FOR_EACH_EXECUTABLE(StartUp);

struct ScreenCase {
    const char* name;
    ScreenGeometry geometry;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

const ScreenCase ega_or_not[] = {
    {"EgaAnswers", vga},
    {"NoEgaAnswer", {80, 25, false}},
};

class Block : public EachExecutableAndRow<ScreenCase> {};

TEST_P(Block, KeepsTheStackAndEveryAccessInsideItsBlock) {
    RunSetup setup;
    setup.geometry = row().geometry;
    setup.tail = tail_of(" /X");
    setup.keys = key_script(3, {0x00, 0x3B});
    const RunResult result = run(setup);
    EXPECT_EQ(result.end, RunEnd::exited) << result.message;
    EXPECT_EQ(result.stack_outside_count, 0u);
    for (const StackPointer& stack : result.stack_outside)
        ADD_FAILURE() << "SS:SP " << std::hex << stack.ss << ":" << stack.sp << " at instruction " << std::dec
                      << stack.index;
    // The one byte outside: the rows on screen, read only where an EGA keeps it.
    for (const StrayAccess& access : result.stray_accesses) {
        const bool rows_byte = !access.write && access.linear == bios_rows_minus_one && access.size == 1;
        if (!(rows_byte && row().geometry.ega_answers))
            ADD_FAILURE() << (access.write ? "write" : "read") << " of " << int(access.size) << " bytes at linear "
                          << std::hex << access.linear << " from " << access.cs << ":" << access.ip;
    }
}

FOR_EACH_EXECUTABLE_AND_ROW(Block, ega_or_not);

// Below the deepest point the program reaches, its own INT frames
// included, others use its stack: MS-DOS saves the caller's registers on it
// before INT 21h moves to a stack of its own, a video BIOS runs INT 10h on
// it whole, and a hardware interrupt can come on top of either, its frame,
// the BIOS handler's saves and what resident programs chain there. A
// quarter of the stack is kept for them.
constexpr uint32_t room_for_others = 128;

struct StackCase {
    const char* name;
    CommandTail tail;
    KeyScript keys;
};

void PrintTo(const StackCase& c, std::ostream* out) { *out << c.name; }

const StackCase stack_cases[] = {
    {"NoTailAKeyTypedAhead", {0, {}}, key_script(0, {'A'})},
    {"BlanksAndTabsTo127BytesPollsThenF1", tail_of(std::string(120, ' ') + "\t\t\t\t\t\tX"),
     key_script(3, {0x00, 0x3B})},
};

class StackDepth : public EachExecutableAndRow<StackCase> {};

TEST_P(StackDepth, LeavesRoomForServicesAndInterruptsBelowItsDeepestStackPosition) {
    RunSetup setup;
    setup.tail = row().tail;
    setup.keys = row().keys;
    const RunResult result = run(setup);
    ASSERT_EQ(result.end, RunEnd::exited) << result.message;
    const StackPointer top = stack_top_before(result, result.calls.at(0).instructions_before);
    const uint32_t bottom = top.linear() - DOS_STACK_BYTES;
    const StackPointer& deepest = result.deepest_stack;
    EXPECT_EQ(deepest.ss, top.ss);
    EXPECT_GE(deepest.linear(), bottom + room_for_others)
        << "SS:SP " << std::hex << deepest.ss << ":" << deepest.sp << " at instruction " << std::dec
        << deepest.index << ", " << top.linear() - deepest.linear() << " bytes below the top";
    RecordProperty("stack_bytes_used", std::to_string(top.linear() - deepest.linear()));
}

FOR_EACH_EXECUTABLE_AND_ROW(StackDepth, stack_cases);

// --- the trace -----------------------------------------------------------

class Trace : public EachExecutable {};

TEST_P(Trace, ClearsAnnouncesPromptsWaitsAndExitsWithNothingElse) {
    RunSetup setup;
    setup.tail = tail_of(" /X");
    setup.keys = key_script(3, {'A'});
    expect_the_run(run(setup), {"/X", setup.keys});
}

TEST_P(Trace, EveryCallIsAnIntInstructionOfTheProgramsCode) {
    RunSetup setup;
    setup.tail = tail_of(" /X");
    const RunResult result = run(setup);
    const uint16_t load_segment = result.psp_segment + 0x10;
    for (const ServiceCall& call : result.calls) {
        const uint32_t at = (call.caller_cs - load_segment) * 16u + call.caller_ip;
        ASSERT_LT(at + 1, image.load_module.size()) << describe_call(call);
        EXPECT_EQ(image.load_module[at], 0xCD) << describe_call(call);
        EXPECT_EQ(image.load_module[at + 1], call.vector) << describe_call(call);
    }
}

FOR_EACH_EXECUTABLE(Trace);

// --- the recorded traces ---------------------------------------------------

// Every executable makes the recorded calls, register for register, for
// these tails, each with the bytes that its write showed, and for these
// waits; tests/emulator/traces/template.txt has each wait's run, the
// tail's write left open, and says how to record it again.
struct RecordedTail {
    const char* name;
    const char* bytes;  // hex, as are the bytes shown
    const char* shown;
};

void PrintTo(const RecordedTail& tail, std::ostream* out) { *out << tail.name; }

const RecordedTail recorded_tails[] = {
    {"NoTail", "", ""},
    {"OneByte", "58", "58"},
    {"FiveBytes", "202F582041", "2F582041"},
    {"TabLed", "0920092F58202068656C6C6F09", "2F58202068656C6C6F09"},
    {"Full",
     "2020"
     "282F363D444B525920676E757C252C333A20484F565D646B7279202930373E454C535A20686F767D262D343B2049"
     "50575E656C737A202A31383F464D545B206970777E272E353C204A51585F666D747B202B323940474E555C206A71"
     "7821282F363D204B525960676E757C202C333A41484F565D206B7279222930373E",
     "282F363D444B525920676E757C252C333A20484F565D646B7279202930373E454C535A20686F767D262D343B2049"
     "50575E656C737A202A31383F464D545B206970777E272E353C204A51585F666D747B202B323940474E555C206A71"
     "7821282F363D204B525960676E757C202C333A41484F565D206B7279222930373E"},
};

// Empty polls, then a key: A, F1 (00h 3Bh) or the pair 00h 00h.
struct RecordedWait {
    const char* name;
    unsigned polls;
    const char* key;  // hex
};

void PrintTo(const RecordedWait& wait, std::ostream* out) { *out << wait.name; }

const RecordedWait recorded_waits[] = {
    {"A", 0, "41"},
    {"F1", 0, "003B"},
    {"ZeroZero", 0, "0000"},
    {"ThreeEmptyPollsThenA", 3, "41"},
    {"ThreeEmptyPollsThenF1", 3, "003B"},
    {"ThreeEmptyPollsThenZeroZero", 3, "0000"},
};

std::string run_line(unsigned polls, const std::string& key) {
    return "run: polls=" + std::to_string(polls) + " key=" + key;
}

// The template's runs by their "run:" line; empty when it cannot be read.
const std::map<std::string, std::string>& template_runs() {
    static const std::map<std::string, std::string> runs = [] {
        std::map<std::string, std::string> read;
        std::ifstream file(std::string(TRACES_DIR) + "/template.txt");
        std::string line;
        std::string* run = nullptr;
        while (std::getline(file, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line.rfind("run: ", 0) == 0)
                run = &read[line];
            else if (run)
                *run += line + "\n";
        }
        return read;
    }();
    return runs;
}

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

std::vector<uint8_t> bytes_of_hex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(parse_hex_bytes(hex, bytes)) << hex;
    return bytes;
}

// What may differ between builds is masked: the size asked of 4Ah, which
// shrinks as the code does, and the announce's digit, so that every
// program is held to PROGRAM1's record.
std::string comparable(const std::string& trace, char digit) {
    static const std::regex resize_size("(AH=4Ah ES=[0-9A-F]{4} BX=)[0-9A-F]{4}");
    std::string masked = std::regex_replace(trace, resize_size, "$1****");
    const std::string program = "50524F4752414D3";  // "PROGRAM" and the digit's high nibble
    for (size_t at = masked.find(program); at != std::string::npos; at = masked.find(program, at + 1))
        masked[at + program.size()] = digit;
    return masked;
}

// The run the template holds for the wait, the tail's write filled in;
// empty when it holds no such run.
std::string recorded_trace(const RecordedTail& tail, const RecordedWait& wait) {
    const auto run = template_runs().find(run_line(wait.polls, wait.key));
    if (run == template_runs().end()) return "";
    const std::string count = hex_word(unsigned(bytes_of_hex(tail.shown).size()));
    return replaced(replaced(run->second, "<count>", count), "<bytes>", tail.shown);
}

TEST(RecordedTraceTemplate, HoldsARunForEachWaitAndNoOther) {
    std::vector<std::string> expected;
    for (const RecordedWait& wait : recorded_waits) expected.push_back(run_line(wait.polls, wait.key));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> held;
    for (const auto& [line, trace] : template_runs()) held.push_back(line);
    EXPECT_EQ(held, expected);
}

class RecordedTrace : public ExecutableTest<std::tuple<Executable, RecordedTail, RecordedWait>> {};

TEST_P(RecordedTrace, MakesTheRecordedCallsWithTheirRegisters) {
    const RecordedTail& tail = std::get<1>(GetParam());
    const RecordedWait& wait = std::get<2>(GetParam());
    const std::string recorded = recorded_trace(tail, wait);
    ASSERT_NE(recorded, "") << "no " << run_line(wait.polls, wait.key) << " in " TRACES_DIR "/template.txt";
    RunSetup setup;
    setup.tail.bytes = bytes_of_hex(tail.bytes);
    setup.tail.length = uint8_t(setup.tail.bytes.size());
    setup.keys = key_script(wait.polls, bytes_of_hex(wait.key));
    EXPECT_EQ(comparable(trace_text(run(setup)), executable().digit), comparable(recorded, executable().digit));
}

INSTANTIATE_TEST_SUITE_P(Executables, RecordedTrace,
                         Combine(ValuesIn(executables()), ValuesIn(recorded_tails), ValuesIn(recorded_waits)),
                         CaseName());

// --- geometry ------------------------------------------------------------

const ScreenCase geometry_cases[] = {
    {"NoEgaAnswer25Rows", {80, 25, false}},
    {"Ega25Rows", {80, 25, true}},
    {"Ega43Rows", {80, 43, true}},
    {"Ega50Rows", {80, 50, true}},
    {"Ega40Columns", {40, 25, true}},
    {"NoEgaAnswer40Columns", {40, 25, false}},
};

class Geometry : public EachExecutableAndRow<ScreenCase> {};

TEST_P(Geometry, BlanksEveryRowAndColumnAndLeavesTheTextBelowTheCursor) {
    RunSetup setup;
    setup.geometry = row().geometry;
    setup.tail = tail_of(" /X");
    const RunResult result = run(setup);
    expect_the_run(result, {"/X", setup.keys, row().geometry});
    // The rows byte is the EGA's: without it, the program must not read it.
    EXPECT_EQ(result.was_read(bios_rows_minus_one), row().geometry.ega_answers);

    const TextScreen& screen = result.screen;
    const auto padded = [&](const std::string& text) { return text + std::string(screen.columns - text.size(), ' '); };
    for (uint8_t r = 0; r != screen.rows; ++r) {
        const std::string expected = r == 0 ? padded(announce() + "/X") : r == 2 ? padded(prompt) : padded("");
        EXPECT_EQ(screen.row_text(r), expected) << "row " << int(r);
        for (uint8_t column = 0; column != screen.columns; ++column)
            if (screen.attribute(r, column) != 0x07) {
                ADD_FAILURE() << "attribute " << hex(screen.attribute(r, column)) << " at row " << int(r)
                              << " column " << int(column);
                break;
            }
    }
    EXPECT_EQ(screen.cursor.row, 4);
    EXPECT_EQ(screen.cursor.column, 0);
}

FOR_EACH_EXECUTABLE_AND_ROW(Geometry, geometry_cases);

// --- keys ----------------------------------------------------------------

struct KeyCase {
    const char* name;
    KeyScript keys;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

const KeyCase key_cases[] = {
    {"KeyTypedAhead", key_script(0, {'A'})},
    {"SevenEmptyPollsThenA", key_script(7, {'A'})},
    {"F1", key_script(2, {0x00, 0x3B})},
    {"CursorUp", key_script(0, {0x00, 0x48})},
    {"CtrlC", key_script(1, {0x03})},
    {"Enter", key_script(0, {0x0D})},
    {"ExtendedKeyWhoseSecondByteIsLate", {{true, 0x00}, {false, 0}, {false, 0}, {true, 0x3B}}},
};

class Keys : public EachExecutableAndRow<KeyCase> {};

TEST_P(Keys, EndsTheWaitWithoutEchoAndTheRunClosesNormally) {
    RunSetup setup;
    setup.keys = row().keys;
    // Once the script is used up, a program that keeps polling stops.
    setup.idle_poll_limit = 20;
    const RunResult result = run(setup);
    expect_the_run(result, {"", row().keys});
    const std::vector<ServiceCall> polls = result.calls_of(0x21, 0x06);
    for (size_t i = 0; i != polls.size() && i != row().keys.size(); ++i) {
        EXPECT_EQ(!(polls[i].out.flags & zero_flag), row().keys[i].ready) << "poll " << i;
        if (row().keys[i].ready) {
            EXPECT_EQ(low_byte(polls[i].out.ax), row().keys[i].byte) << "poll " << i;
        }
    }
    EXPECT_EQ(text_of(result.standard_output), concatenated(expected_writes(announce(), "")));
}

FOR_EACH_EXECUTABLE_AND_ROW(Keys, key_cases);

// --- standard input ------------------------------------------------------

// What the input holds, and how the DOS answers once it is used up; and
// whether the kernel switches handle 0 to CON when 06h finds a file at its
// end. The wait ends on every one, having read one key at most, and never
// asks 06h past a file's end.
struct RedirectionCase {
    const char* name;
    StandardInput input;
    std::vector<uint8_t> bytes;
    size_t polls;        // 06h calls, the step past the input's bytes included
    size_t bytes_taken;  // of the input's bytes
    bool switching_kernel = false;
};

void PrintTo(const RedirectionCase& c, std::ostream* out) { *out << c.name; }

const RedirectionCase redirection_cases[] = {
    {"Nul", StandardInput::nul_device, {}, 2, 0},
    {"EmptyFileReadAsZeros", StandardInput::file_giving_zeros, {}, 0, 0},
    {"EmptyFileNothingReady", StandardInput::file_nothing_ready, {}, 0, 0},
    {"EmptyFileCtrlZ", StandardInput::file_giving_ctrl_z, {}, 0, 0},
    {"FileHoldingA", StandardInput::file_nothing_ready, {'A'}, 1, 1},
    {"FileHoldingAB", StandardInput::file_nothing_ready, {'A', 'B'}, 1, 1},
    {"FileHoldingF1ThenB", StandardInput::file_nothing_ready, {0x00, 0x3B, 'B'}, 2, 2},
    {"FileHoldingZeroZero", StandardInput::file_nothing_ready, {0x00, 0x00}, 2, 2},
    {"FileHoldingZeroZeroThenB", StandardInput::file_nothing_ready, {0x00, 0x00, 'B'}, 2, 2},
    {"FileHoldingALoneZero", StandardInput::file_nothing_ready, {0x00}, 1, 1},
    {"NulOnASwitchingKernel", StandardInput::nul_device, {}, 2, 0, true},
    {"EmptyFileOnASwitchingKernel", StandardInput::file_nothing_ready, {}, 0, 0, true},
    {"FileHoldingAOnASwitchingKernel", StandardInput::file_nothing_ready, {'A'}, 1, 1, true},
    {"FileHoldingZeroZeroOnASwitchingKernel", StandardInput::file_nothing_ready, {0x00, 0x00}, 2, 2, true},
    {"FileHoldingALoneZeroOnASwitchingKernel", StandardInput::file_nothing_ready, {0x00}, 1, 1, true},
};

class Redirection : public EachExecutableAndRow<RedirectionCase> {};

TEST_P(Redirection, TheWaitEndsAtTheInputsEndAndTheRunClosesNormally) {
    RunSetup setup;
    setup.standard_input = row().input;
    setup.end_of_file_switches_to_console = row().switching_kernel;
    setup.keys = key_script(0, row().bytes);
    setup.idle_poll_limit = 20;
    const RunResult result = run(setup);
    SCOPED_TRACE(trace_text(result));
    ASSERT_EQ(result.end, RunEnd::exited) << result.message;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(text_of(result.standard_output), concatenated(expected_writes(announce(), "")));
    EXPECT_EQ(result.calls_of(0x21, 0x06).size(), row().polls);
    EXPECT_EQ(result.keys_read, row().bytes_taken) << "bytes taken from the input";
    EXPECT_EQ(result.handles_at_end, result.handles_at_load) << "a handle was switched";

    // Standard input is asked about once, before the first poll; a file is
    // asked before each poll whether a byte is left, a device never.
    const bool file = row().input != StandardInput::nul_device;
    const ServiceCall* previous = nullptr;
    size_t questions = 0;
    for (const ServiceCall& call : result.calls) {
        if (call.is(0x21, 0x44)) {
            EXPECT_EQ(call.in.bx, 0) << "of standard input";
            if (call.in.ax == 0x4400) {
                ++questions;
            } else {
                EXPECT_EQ(call.in.ax, 0x4406) << "get input status";
                EXPECT_TRUE(file) << "a device's status is asked";
            }
        }
        if (call.is(0x21, 0x06)) {
            EXPECT_EQ(questions, 1u) << "a poll before the question";
            if (file) {
                EXPECT_TRUE(previous && previous->is(0x21, 0x44) && previous->in.ax == 0x4406)
                    << "a poll of a file without its status before it";
            }
        }
        previous = &call;
    }
    EXPECT_EQ(questions, 1u);
}

FOR_EACH_EXECUTABLE_AND_ROW(Redirection, redirection_cases);

class KeyboardInput : public EachExecutable {};

// On the keyboard a wait goes on for as long as no key comes.
TEST_P(KeyboardInput, TheWaitGoesOnWithOneQuestion) {
    RunSetup setup;
    setup.idle_poll_limit = 50;
    setup.keys = {};
    const RunResult result = run(setup);
    EXPECT_EQ(result.end, RunEnd::idle_poll_limit) << result.message;
    EXPECT_EQ(result.exit_code, -1) << "no exit";
    EXPECT_EQ(result.calls_of(0x21, 0x44).size(), 1u);
}

FOR_EACH_EXECUTABLE(KeyboardInput);

// --- faults --------------------------------------------------------------

struct FaultCase {
    const char* name;
    WriteFault fault;
    int faulty_write;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

const FaultCase fault_cases[] = {
    {"EveryWriteFails", WriteFault::carry_set, -1},
    {"TheAnnounceFails", WriteFault::carry_set, 0},
    {"ThePromptFails", WriteFault::carry_set, 5},
    {"EveryWriteIsShort", WriteFault::short_count, -1},
    {"Handle1Closed", WriteFault::handle_closed, -1},
};

// What reaches standard output when a fault hits the writes it names.
std::string output_despite(const FaultCase& c, const std::vector<std::string>& pieces) {
    std::string output;
    for (size_t i = 0; i != pieces.size(); ++i) {
        const bool hit = c.faulty_write < 0 || size_t(c.faulty_write) == i;
        if (!hit || c.fault == WriteFault::none)
            output += pieces[i];
        else if (c.fault == WriteFault::short_count)
            output += pieces[i].substr(0, pieces[i].size() / 2);
    }
    return output;
}

class Faults : public EachExecutableAndRow<FaultCase> {};

TEST_P(Faults, AllTenWritesAreAttemptedAndTheExitCodeIsZero) {
    RunSetup setup;
    setup.tail = tail_of(" /X");
    setup.keys = key_script(1, {'A'});
    setup.write_fault = row().fault;
    setup.faulty_write = row().faulty_write;
    const RunResult result = run(setup);
    expect_the_run(result, {"/X", setup.keys});
    EXPECT_EQ(text_of(result.standard_output), output_despite(row(), expected_writes(announce(), "/X")));
}

FOR_EACH_EXECUTABLE_AND_ROW(Faults, fault_cases);

// --- the PSP -------------------------------------------------------------

CommandTail with_length(CommandTail tail, uint8_t length) {
    tail.length = length;
    return tail;
}

const std::string letters_127 = [] {
    std::string text;
    for (int i = 0; i != 127; ++i) text += char('A' + i % 26);
    return text;
}();

struct TailCase {
    const char* name;
    CommandTail tail;
    std::string shown;
};

void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

// Beside the table of runs: what only a PSP can hold, a tail without the
// blank after the name and a length byte that does not match the bytes.
const TailCase tail_cases[] = {
    {"AThenTwoBlanks", tail_of("A  "), "A  "},
    {"Length0BeforeBytes", with_length(tail_of("XYZ"), 0), ""},
    {"TheLengthNotTheCarriageReturnEndsIt", tail_of("A\rB"), "A\rB"},
    {"Length80hOver127Bytes", with_length(tail_of(letters_127), 0x80), letters_127},
    {"LengthFFhOver127Bytes", with_length(tail_of(letters_127), 0xFF), letters_127},
    {"LengthFFhOver127Blanks", with_length(tail_of(std::string(127, ' ')), 0xFF), ""},
};

class Psp : public EachExecutableAndRow<TailCase> {};

// Offset FFh ends the tail area, whatever the length byte claims.
void expect_no_read_past_the_psp(const RunResult& result) {
    const uint32_t psp_end = result.psp_segment * 16u + 0x100;
    for (uint32_t linear = psp_end; linear != psp_end + 0x80; ++linear)
        if (result.was_read(linear)) {
            ADD_FAILURE() << "read PSP offset " << std::hex << linear - psp_end + 0x100;
            break;
        }
}

TEST_P(Psp, ShowsTheTailLessLeadingBlanksAndNeverReadsPastItsEnd) {
    RunSetup setup;
    setup.tail = row().tail;
    const RunResult result = run(setup);
    expect_the_run(result, {row().shown});
    expect_no_read_past_the_psp(result);
}

FOR_EACH_EXECUTABLE_AND_ROW(Psp, tail_cases);

// --- the table of runs every build makes -------------------------------

// Each row on the executables of its program: both builds, and the
// reference where the row is PROGRAM1's.
std::vector<std::tuple<Executable, RunCase>> executables_and_rows() {
    std::vector<std::tuple<Executable, RunCase>> pairs;
    for (const RunCase& row : table_of_runs())
        for (const Executable& executable : executables())
            if (executable.digit == char('0' + row.program)) pairs.emplace_back(executable, row);
    return pairs;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

class TableOfRuns : public EachExecutableAndRow<RunCase> {};

TEST_P(TableOfRuns, WritesTheStream) {
    if (!row().fault.empty()) FAIL() << row().fault;
    if (const std::string why = reason_not_on(row(), "emulator"); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(row().code_page, 0) << "a DOS command line is bytes, in no code page: the row needs not-on dos";
    RunSetup setup;
    setup.tail = tail_of(dos_tail(row()));
    if (row().input == RunInput::keyboard) {
        setup.keys = key_script(0, row().key == RunKey::f1 ? std::vector<uint8_t>{0x00, 0x3B}
                                                            : std::vector<uint8_t>{'a'});
    } else {
        // A file that says nothing is ready at its end, as FreeDOS's does;
        // the other ends are the redirection cases'.
        setup.standard_input =
            row().input == RunInput::nul ? StandardInput::nul_device : StandardInput::file_nothing_ready;
        setup.keys = key_script(0, bytes_of(row().input_bytes));
    }
    setup.idle_poll_limit = 20;
    const RunResult result = run(setup);
    SCOPED_TRACE(trace_text(result));
    ASSERT_EQ(result.end, RunEnd::exited) << result.message;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(visible(text_of(result.standard_output)), visible(row().stream));
    if (row().input == RunInput::keyboard) {
        EXPECT_EQ(service_names(result), expected_services(setup.keys));
    } else {
        const auto questions = result.calls_of(0x21, 0x44);
        EXPECT_EQ(std::count_if(questions.begin(), questions.end(),
                                [](const ServiceCall& call) { return call.in.ax == 0x4400; }),
                  1)
            << "standard input is asked about once";
    }
    if (row().input == RunInput::file) {
        EXPECT_EQ(result.keys_read, row().input_bytes.size() - row().input_left.size())
            << "bytes taken from the input";
    }
    expect_no_read_past_the_psp(result);
}

INSTANTIATE_TEST_SUITE_P(Table, TableOfRuns, ValuesIn(executables_and_rows()), CaseName());

// --- dirty memory --------------------------------------------------------

struct DirtyCase {
    const char* name;
    CommandTail tail;
    ScreenGeometry geometry;
};

void PrintTo(const DirtyCase& c, std::ostream* out) { *out << c.name; }

const DirtyCase dirty_cases[] = {
    {"TailEga", tail_of(" /X hello"), vga},
    {"NoTailNoEgaAnswer", {0, {}}, {80, 25, false}},
    {"Bytes127At50Rows", tail_of(letters_127), {80, 50, true}},
};

class DirtyMemory : public EachExecutableAndRow<DirtyCase> {};

TEST_P(DirtyMemory, MemoryFilledWithAAhBeforeTheLoadChangesNothing) {
    RunSetup setup;
    setup.tail = row().tail;
    setup.geometry = row().geometry;
    setup.keys = key_script(2, {0x00, 0x3B});
    const RunResult clean = run(setup);
    setup.fill_byte = 0xAA;
    const RunResult dirty = run(setup);
    EXPECT_EQ(clean.end, RunEnd::exited) << clean.message;
    EXPECT_EQ(trace_text(dirty), trace_text(clean));
    EXPECT_EQ(dirty.standard_output, clean.standard_output);
    EXPECT_EQ(dirty.instructions, clean.instructions);
    EXPECT_EQ(dirty.screen.characters, clean.screen.characters);
    EXPECT_EQ(dirty.screen.attributes, clean.screen.attributes);
}

FOR_EACH_EXECUTABLE_AND_ROW(DirtyMemory, dirty_cases);

// --- the processors ------------------------------------------------------

struct ProcessorCase {
    const char* name;
    Processor processor;
};

void PrintTo(const ProcessorCase& c, std::ostream* out) { *out << c.name; }

const ProcessorCase processors[] = {
    {"8086", Processor::i8086},
    {"286", Processor::i286},
    {"386", Processor::i386_or_later},
};

class Processors : public EachExecutableAndRow<ProcessorCase> {};

// Each processor reads FLAGS bits 12-15 back its own way; nothing in the
// run depends on them. On the 386, which runs every instruction, the
// harness counts what is newer than the 8086: nothing.
TEST_P(Processors, MakesTheSameWholeRunAsThe8086WithOnly8086Instructions) {
    RunSetup setup;
    setup.tail = tail_of(" /X");
    setup.keys = key_script(3, {0x00, 0x3B});
    const RunResult result = run(setup, row().processor);
    expect_the_run(result, {"/X", setup.keys});
    EXPECT_FALSE(result.has_above_8086) << cpu_level_name(result.first_above_8086.level) << " instruction at "
                                        << std::hex << result.first_above_8086.cs << ":"
                                        << result.first_above_8086.ip;
    EXPECT_EQ(result.instructions_186, 0u);
    EXPECT_EQ(result.instructions_386, 0u);
    const uint64_t on_8086 =
        row().processor == Processor::i8086 ? result.instructions : run(setup, Processor::i8086).instructions;
    EXPECT_EQ(result.instructions, on_8086);
    RecordProperty(std::string("instructions_") + row().name, std::to_string(result.instructions));
}

FOR_EACH_EXECUTABLE_AND_ROW(Processors, processors);

}  // namespace
