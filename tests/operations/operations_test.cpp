// The console operations and the whole run, over the recording fake.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/state.h"
#include "fake_services.h"

namespace {

using Registers = std::vector<uint16_t>;

// Base of the fixtures here. The fake machine, the temporary count and the remembered kind of
// standard input are globals that outlive a test, so each one is put back before every test.
class Console : public ::testing::Test {
protected:
    void SetUp() override {
        machine = FakeMachine{};
        live_temporaries = 0;
        // Without this reset a later test would inherit the kind found by an earlier one, and the
        // "device" call it expects would be missing from the log.
        standard_input_kind = StandardInputKind::not_asked;
    }
};

// Builds the string from the stored length and looks for no terminator, so control and high bytes
// compare exactly.
std::string text_of(const TextValue& value) { return std::string(value.bytes, value.length); }

// command_tail: the PSP's tail, less its leading blanks and tabs.

struct TailCase {
    // Becomes the suffix of the generated test's name, so it must be unique within its suite and
    // hold just letters and digits.
    const char* name;
    std::string tail;
    std::string expected;
};

class CommandTail : public Console, public ::testing::WithParamInterface<TailCase> {};

// The result is a live temporary even when nothing is left of the tail, so the caller has one
// release to make in the empty case as well.
TEST_P(CommandTail, StripsOnlyLeadingBlanksAndTabs) {
    machine.set_tail(GetParam().tail);
    const TextValue tail = command_tail();
    EXPECT_EQ(text_of(tail), GetParam().expected);
    EXPECT_TRUE(tail.temporary);
    EXPECT_EQ(live_temporaries, 1);
}

// The length byte, not a carriage return, bounds the tail: the 0Dh inside HighBytesAndControls is
// kept along with the byte after it. Full127BytesAfterOneBlank is the longest tail that still has
// something to strip, 1 + 126 = 127 bytes.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTail,
    ::testing::Values(TailCase{"BlankTabBlankAB", " \t AB", "AB"},
                      TailCase{"InnerAndTrailingBlanksStay", "A  ", "A  "},
                      TailCase{"Empty", "", ""},
                      TailCase{"OnlyBlanksAndTabs", " \t\t  \t", ""},
                      TailCase{"ShellTail", " /X", "/X"},
                      TailCase{"BlankABlankBlankBBlank", " A  B ", "A  B "},
                      TailCase{"HighBytesAndControls", std::string(" \x80\xff\x01\r\x1a", 6),
                               std::string("\x80\xff\x01\r\x1a", 5)},
                      TailCase{"Full127Bytes", std::string(127, 'Q'), std::string(127, 'Q')},
                      TailCase{"Full127BytesAfterOneBlank", " " + std::string(126, 'Q'),
                               std::string(126, 'Q')}),
    [](const auto& info) { return std::string(info.param.name); });

// The length byte claims 255 bytes, but from offset 81h only 127 fit before the PSP ends at FFh.
TEST_F(Console, TailLengthAbove127StopsAtTheEndOfThePsp) {
    machine.psp.fill('Z');
    machine.psp[0x80] = 0xFF;
    const TextValue tail = command_tail();
    EXPECT_EQ(text_of(tail), std::string(127, 'Z'));
    // An 8-bit offset that ran past FFh would continue at 0, where the fill holds the same 'Z', so
    // the text cannot show where a byte came from. The logged offsets can; 80h itself is allowed
    // because the length is read there.
    for (uint8_t offset : machine.psp_offsets_read) EXPECT_GE(offset, 0x80) << "read wrapped around";
}

// poll_key: DOS is asked once, before the first read, what standard
// input is; a file is asked before each read whether a byte is left. Then
// one DOS input, or two for an extended key.

constexpr DeviceInformation console_device{0x80D3, false};
// Bit 7 of the device information tells a device from a file: it is set in 80D3h and clear in
// 0002h, whose low bits give the drive, 2 for C.
constexpr DeviceInformation file_on_c{0x0002, false};
// The value 6 is an error code and has bit 7 clear, so it would pass for a file if the failed flag
// were not looked at first.
constexpr DeviceInformation handle_closed{6, true};

struct KeyCase {
    const char* name;
    std::vector<ConsoleInput> inputs;
    KeyCode expected;
    // Number of DOS inputs expected, counting one that finds nothing ready.
    size_t reads;
    DeviceInformation standard_input = console_device;
    std::optional<uint16_t> input_status = std::nullopt;  // unset: a byte is left while inputs are
    bool ends_at_a_status = false;  // a file's status says its end, after the reads
};

class PollKey : public Console, public ::testing::WithParamInterface<KeyCase> {};

// Checks the key code and also the exact sequence of calls, because a read made without the status
// before it could give the same code.
TEST_P(PollKey, GivesTheKeyCode) {
    for (const ConsoleInput& input : GetParam().inputs) machine.keyboard.push_back(input);
    machine.standard_input = GetParam().standard_input;
    machine.input_status = GetParam().input_status;
    EXPECT_EQ(poll_key(), GetParam().expected);
    EXPECT_EQ(machine.calls_to("input").size(), GetParam().reads);
    const auto questions = machine.calls_to("device");
    ASSERT_EQ(questions.size(), 1u) << "standard input is asked about once";
    EXPECT_EQ(questions[0].registers, Registers{0}) << "handle 0";

    // Works out the kind from the scripted answer, apart from the code under test. 80D3h & 80h is
    // 80h, a device; 0002h & 80h is 0, a file; a failed query counts as no file.
    const bool file = !GetParam().standard_input.failed && (GetParam().standard_input.value & 0x80) == 0;
    std::vector<std::string> order = {"device"};
    for (size_t read = 0; read != GetParam().reads; ++read) {
        if (file) order.push_back("status");
        order.push_back("input");
    }
    // The poll met the end of the file at a status, so no input follows it. SecondByteNotInAFile
    // expects device, status, input, status.
    if (GetParam().ends_at_a_status) order.push_back("status");
    std::vector<std::string> made;
    for (const ServiceCall& call : machine.calls) made.push_back(call.service);
    EXPECT_EQ(made, order) << "the question first, and a file's status before each read";
    for (const ServiceCall& status : machine.calls_to("status")) EXPECT_EQ(status.registers, Registers{0});
}

// An extended key is the negated scan code: 0 then 3Bh gives -59. Scan code 0 gives -256, since -0
// would look like no key. When the second byte is missing, the console gives 0, nothing yet, but a
// file gives 1Ah, its end, because waiting would bring no more bytes.
INSTANTIATE_TEST_SUITE_P(
    Keys, PollKey,
    ::testing::Values(KeyCase{"NothingWaiting", {}, 0, 1},
                      KeyCase{"LetterA", {{'A', true}}, 65, 1},
                      KeyCase{"Enter", {{13, true}}, 13, 1},
                      KeyCase{"Escape", {{27, true}}, 27, 1},
                      KeyCase{"CtrlC", {{3, true}}, 3, 1},
                      KeyCase{"Byte255", {{255, true}}, 255, 1},
                      KeyCase{"F1", {{0, true}, {0x3B, true}}, -59, 2},
                      KeyCase{"CursorUp", {{0, true}, {0x48, true}}, -72, 2},
                      KeyCase{"ScanCode255", {{0, true}, {0xFF, true}}, -255, 2},
                      KeyCase{"SecondByteNotReady", {{0, true}}, 0, 2},
                      KeyCase{"ZeroThenZero", {{0, true}, {0, true}}, -256, 2},
                      KeyCase{"NothingLeftInAFile", {}, 0x1A, 0, file_on_c, std::nullopt, true},
                      KeyCase{"SecondByteNotInAFile", {{0, true}}, 0x1A, 1, file_on_c, std::nullopt, true},
                      KeyCase{"KeyFromAFile", {{'A', true}}, 65, 1, file_on_c},
                      KeyCase{"F1FromAFile", {{0, true}, {0x3B, true}}, -59, 2, file_on_c},
                      KeyCase{"ZeroThenZeroFromAFile", {{0, true}, {0, true}}, -256, 2, file_on_c},
                      // A file that says a byte is left and gives none is at its end all the same.
                      KeyCase{"FileSaysReadyButNothingComes", {}, 0x1A, 1, file_on_c, 0xFF},
                      // A failed status query reads as ready, so it never ends a wait by itself.
                      KeyCase{"FileStatusFails", {{'A', true}}, 65, 1, file_on_c, 0x0006},
                      KeyCase{"FileStatusFailsNothingComes", {}, 0x1A, 1, file_on_c, 0x0006},
                      KeyCase{"StandardInputClosed", {}, 0, 1, handle_closed}),
    [](const auto& info) { return std::string(info.param.name); });

// A poll takes two entries for F1 and must stop there; the 'B' behind it belongs to the next poll.
TEST_F(Console, ExtendedKeyLeavesTheNextKeyUnread) {
    machine.keyboard = {{0, true}, {0x3B, true}, {'B', true}};
    EXPECT_EQ(poll_key(), -59);
    EXPECT_EQ(machine.keyboard.size(), 1u);
}

// Three polls find nothing and the fourth reads 'A', which makes four inputs but one question.
TEST_F(Console, StandardInputIsAskedAboutOnceBeforeTheFirstRead) {
    for (int poll = 0; poll != 3; ++poll) EXPECT_EQ(poll_key(), 0);
    machine.keyboard = {{'A', true}};
    EXPECT_EQ(poll_key(), 65);
    std::vector<std::string> order;
    for (const ServiceCall& call : machine.calls) order.push_back(call.service);
    EXPECT_EQ(order, (std::vector<std::string>{"device", "input", "input", "input", "input"}));
}

// Each kind of standard input, once known, is read as that kind at every
// later poll, with no second question.
struct LaterPollCase {
    const char* name;
    DeviceInformation standard_input;
    // The calls of both polls together, in order.
    std::vector<std::string> calls;
};

class LaterPoll : public Console, public ::testing::WithParamInterface<LaterPollCase> {};

// The first poll reads one byte and the second reads two, so the remembered kind is tested on
// plain and extended keys. For a file that makes one question and three pairs of status and input.
TEST_P(LaterPoll, ReadsAsTheFirstAnswerSaid) {
    machine.standard_input = GetParam().standard_input;
    machine.keyboard = {{'A', true}};
    EXPECT_EQ(poll_key(), 65);
    machine.keyboard = {{0, true}, {0x3B, true}};
    EXPECT_EQ(poll_key(), -59);
    std::vector<std::string> made;
    for (const ServiceCall& call : machine.calls) made.push_back(call.service);
    EXPECT_EQ(made, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    StandardInputs, LaterPoll,
    ::testing::Values(LaterPollCase{"Console", console_device, {"device", "input", "input", "input"}},
                      LaterPollCase{"File", file_on_c,
                                    {"device", "status", "input", "status", "input", "status", "input"}},
                      LaterPollCase{"QueryFailed", handle_closed, {"device", "input", "input", "input"}}),
    [](const auto& info) { return std::string(info.param.name); });

// clear_screen: the geometry, then one scroll and one cursor call.

struct ScreenCase {
    const char* name;
    uint8_t columns;
    bool ega_answers;
    uint8_t rows_minus_one;
    // The scroll's bottom and right edges are zero-based, so 80 columns give 79 and 25 rows give
    // 24.
    Registers scroll;  // AL, BH, CH, CL, DH, DL
};

class ClearScreen : public Console, public ::testing::WithParamInterface<ScreenCase> {};

// Compares the full order of calls, so an extra scroll or cursor call fails the test as surely as
// a missing one.
TEST_P(ClearScreen, BlanksTheWholeScreenAndHomesPageZero) {
    machine.columns = GetParam().columns;
    machine.ega_answers = GetParam().ega_answers;
    machine.rows_minus_one = GetParam().rows_minus_one;
    clear_screen();

    std::vector<std::string> order;
    for (const ServiceCall& call : machine.calls) order.push_back(call.service);
    std::vector<std::string> expected_order = {"mode", "ega", "scroll", "cursor"};
    // The row count is read from the data area only after EGA has answered, which puts "rows"
    // between "ega" and "scroll".
    if (GetParam().ega_answers) expected_order.insert(expected_order.begin() + 2, "rows");
    EXPECT_EQ(order, expected_order);
    EXPECT_EQ(machine.calls_to("scroll").at(0).registers, GetParam().scroll);
    EXPECT_EQ(machine.calls_to("cursor").at(0).registers, (Registers{0, 0, 0}));
    EXPECT_TRUE(machine.calls_to("write").empty()) << "clearing must not touch standard output";
}

// The stored byte is already the row count less one and goes into DH unchanged: 42 stays 42 for 43
// rows. NoEgaAnswerIs25Rows plants 49 there and still expects 24, so using the byte without an EGA
// answer would fail.
INSTANTIATE_TEST_SUITE_P(
    Geometry, ClearScreen,
    ::testing::Values(
        // Without an EGA answer the data area byte is not trusted, whatever it holds.
        ScreenCase{"NoEgaAnswerIs25Rows", 80, false, 49, {0, 0x07, 0, 0, 24, 79}},
        ScreenCase{"Ega25Rows", 80, true, 24, {0, 0x07, 0, 0, 24, 79}},
        ScreenCase{"Ega43Rows", 80, true, 42, {0, 0x07, 0, 0, 42, 79}},
        ScreenCase{"Vga50Rows", 80, true, 49, {0, 0x07, 0, 0, 49, 79}},
        ScreenCase{"FortyColumns", 40, false, 0, {0, 0x07, 0, 0, 24, 39}}),
    [](const auto& info) { return std::string(info.param.name); });

// write_text and write_line: one DOS write each, a count of 0 included.

TEST_F(Console, WriteLineMakesTwoWritesEvenForTheEmptyText) {
    write_line(literal_text(""));
    const auto writes = machine.calls_to("write");
    ASSERT_EQ(writes.size(), 2u);
    // Handle 1 with a count of 0: the empty text still reaches DOS as a write of its own, ahead of
    // the line end.
    EXPECT_EQ(writes[0].registers, (Registers{1, 0}));
    EXPECT_EQ(writes[1].registers, (Registers{1, 2}));
    EXPECT_EQ(writes[1].bytes, "\r\n");
}

// What DOS's write gives: a failed or short write changes nothing that
// follows.
struct OutcomeCase {
    const char* name;
    WriteOutcome::Kind outcome;
};

// Shared by two suites, and the later one picks entries by index, so a change of order here
// changes what it runs.
const OutcomeCase write_outcomes[] = {
    {"Whole", WriteOutcome::whole},
    {"ShortByHalf", WriteOutcome::short_by_half},
    {"Fails", WriteOutcome::fails},
};

std::string outcome_name(const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; }

class WriteOutcomes : public Console, public ::testing::WithParamInterface<OutcomeCase> {};

// The one scripted outcome goes to the temporary's write, and the literal's write then answers
// whole. A second release, or a release of the literal, would take the count to -1.
TEST_P(WriteOutcomes, ReleaseATemporaryOnce) {
    machine.set_tail(" AB");
    machine.write_outcomes = {{GetParam().outcome}};
    write_text(command_tail());
    EXPECT_EQ(live_temporaries, 0);
    write_text(literal_text("literal"));
    EXPECT_EQ(live_temporaries, 0) << "a literal is never released";
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteOutcomes, ::testing::ValuesIn(write_outcomes), outcome_name);

// The whole run, from start_up to the exit code.

struct RunResult {
    std::vector<ServiceCall> calls;
    // Stays at -1 when start_up returns without terminating; a real exit code is a uint8_t and
    // cannot take that value.
    int return_code = -1;
};

// Ends the run by catching what the fake terminate throws. The log is copied into the result on
// both paths, so a run that wrongly returns can be examined too.
RunResult run_program() {
    try {
        start_up();
    } catch (const ProgramEnded& ended) {
        return {machine.calls, ended.return_code};
    }
    return {machine.calls, -1};
}

// Folds a run of neighbouring "input" calls into one, so the expected order does not depend on how
// often the wait polled. Repeats of other services are kept: input, input, write, write becomes
// input, write, write.
std::vector<std::string> services_of(const std::vector<ServiceCall>& calls) {
    std::vector<std::string> services;
    for (const ServiceCall& call : calls)
        if (services.empty() || services.back() != call.service || call.service != "input")
            services.push_back(call.service);
    return services;
}

// The closing blank separates the number from the tail, whose own leading blanks are stripped
// before it is written.
const std::string announce = "NOW EXECUTING PROGRAM" + std::to_string(PROGRAM_NUMBER) + " ";
const std::string prompt = "PRESS ANY KEY TO CONTINUE -->";

TEST_F(Console, RunMakesEveryCallInOrder) {
    machine.set_tail(" /X");
    // Two polls find nothing and the wait goes on, then 0 and 3Bh form F1 and end it. 'Z' is there
    // to show that no further key is taken.
    machine.keyboard = {{0, false}, {0, false}, {0, true}, {0x3B, true}, {'Z', true}};
    const RunResult run = run_program();

    EXPECT_EQ(run.return_code, 0);
    // Six writes come before the first question about standard input, so the prompt is out before
    // the wait begins; four more follow the key.
    EXPECT_EQ(services_of(run.calls),
              (std::vector<std::string>{"resize", "mode", "ega", "scroll", "cursor", "write", "write",
                                        "write", "write", "write", "write", "device", "input",
                                        "write", "write", "write", "write", "terminate"}));
    // The fake's fixed segment and program size, handed on unchanged by the first call of the run.
    EXPECT_EQ(run.calls.front().registers, (Registers{0x1234, 0x60}));

    const std::vector<std::string> expected_writes = {announce, "/X", "\r\n", "", "\r\n", prompt,
                                                      "",       "\r\n", "",   "\r\n"};
    std::vector<std::string> writes;
    for (const ServiceCall& write : machine.calls_to("write")) {
        EXPECT_EQ(write.registers, (Registers{1, uint16_t(write.bytes.size())}));
        writes.push_back(write.bytes);
    }
    EXPECT_EQ(writes, expected_writes);
    EXPECT_EQ(machine.calls_to("input").size(), 4u) << "two empty polls, then F1 in two reads";
    EXPECT_EQ(machine.keyboard.size(), 1u) << "the key after F1 stays unread";
    // Each temporary made during the run has been released by the time it terminates.
    EXPECT_EQ(live_temporaries, 0);
}

// A redirected standard input at its end: DOSBox and NUL give 00h for
// ever once they are used up, other DOSes say that nothing is ready, some
// give Ctrl-Z; a file's status says its end before any of that is read.
// Every one ends the wait, and the run closes as after a key.
struct InputEndCase {
    const char* name;
    DeviceInformation standard_input;
    std::vector<ConsoleInput> inputs;
    // Inputs read before the wait ends; 0 when the file's status already gives the end.
    size_t reads;
    std::optional<uint16_t> input_status = std::nullopt;
};

class InputEnd : public Console, public ::testing::WithParamInterface<InputEndCase> {};

// The wait ends because each of these endings gives a key code other than 0. The ten writes match
// a run ended by a key, so nothing is left out at the close.
TEST_P(InputEnd, EndsTheWaitAndClosesNormally) {
    machine.set_tail(" X");
    machine.standard_input = GetParam().standard_input;
    machine.input_status = GetParam().input_status;
    machine.keyboard.assign(GetParam().inputs.begin(), GetParam().inputs.end());
    const RunResult run = run_program();
    EXPECT_EQ(run.return_code, 0);
    const auto writes = machine.calls_to("write");
    ASSERT_EQ(writes.size(), 10u);
    EXPECT_EQ(writes[9].bytes, "\r\n");
    EXPECT_EQ(machine.calls_to("device").size(), 1u);
    EXPECT_EQ(machine.calls_to("input").size(), GetParam().reads);
}

// Two zeros read as an extended key, -256, and end the wait with the third zero unread. Status 00h
// ends it with no read at all. With FFh scripted one read is tried: nothing ready counts as the
// file's end, and 1Ah ends the wait as an ordinary key code.
INSTANTIATE_TEST_SUITE_P(
    RedirectedInput, InputEnd,
    ::testing::Values(
        InputEndCase{"NulDeviceGivesZeros", console_device, {{0, true}, {0, true}, {0, true}}, 2},
        InputEndCase{"EmptyFileAtItsEnd", file_on_c, {}, 0},
        InputEndCase{"EmptyFileSaysReadyGivesZeros", file_on_c, {{0, true}, {0, true}, {0, true}}, 2, 0xFF},
        InputEndCase{"EmptyFileSaysReadyHasNothingReady", file_on_c, {}, 1, 0xFF},
        InputEndCase{"EmptyFileSaysReadyGivesCtrlZ", file_on_c, {{0x1A, true}}, 1, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail's write is still made with no bytes, so the count stays at ten and the line end is the
// third write, as in a run with a tail.
TEST_F(Console, RunWithNoTailAnnouncesThenEndsTheLine) {
    machine.set_tail("");
    machine.keyboard = {{'\r', true}};
    const RunResult run = run_program();
    const auto writes = machine.calls_to("write");
    ASSERT_EQ(writes.size(), 10u);
    EXPECT_EQ(writes[0].bytes + writes[1].bytes + writes[2].bytes, announce + "\r\n");
    EXPECT_EQ(run.return_code, 0);
}

// Every write of a run fails or falls short, and the run goes on as after
// whole writes.
class RunWithWriteOutcome : public Console, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(RunWithWriteOutcome, ChangesNothingThatFollows) {
    machine.set_tail(" TAIL");
    machine.keyboard = {{'A', true}};
    // One outcome for each of the ten writes; with fewer, the later writes would answer whole and
    // go untested.
    machine.write_outcomes.assign(10, {GetParam().outcome});
    const RunResult run = run_program();

    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(machine.calls_to("write").size(), 10u);
    EXPECT_EQ(machine.calls_to("input").size(), 1u);
    // A run that gave up at a bad write could not show ten writes, a key read and this last call
    // together.
    EXPECT_EQ(run.calls.back().service, "terminate");
    EXPECT_EQ(live_temporaries, 0);
}

// Takes the short and the failing outcome; whole writes are what the other runs get by default.
INSTANTIATE_TEST_SUITE_P(Writes, RunWithWriteOutcome,
                         ::testing::Values(write_outcomes[1], write_outcomes[2]), outcome_name);

}  // namespace
