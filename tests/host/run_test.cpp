// Whole runs of PROGRAM1..PROGRAM3 on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <tuple>
#include <vector>

#include "host_suite.h"
#include "support/bytes.h"
#include "support/program_output.h"
#include "support/run_cases.h"
#include "support/screen.h"
#include "support/terminal_run.h"

namespace {

using ::testing::Combine;
using ::testing::Values;
using ::testing::ValuesIn;

// The size check has to come first: with a text shorter than end, the subtraction would wrap and
// compare would throw std::out_of_range. An empty end matches any text.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The numbers are the ones program_path takes, which counts from 1 and does not check its range: a
// program added here needs a path there too.
const auto programs = Values(1, 2, 3);

// Names a test of one program and one case: PROGRAM2_F1.
template <typename Case>
std::string program_and_case(const ::testing::TestParamInfo<std::tuple<int, Case>>& info) {
    // GoogleTest takes letters, digits and underscores in a test's name and wants no name twice in
    // a suite, so each case's name must keep to that and differ from the others in its table.
    return "PROGRAM" + std::to_string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

std::string program_name(const ::testing::TestParamInfo<int>& info) {
    return "PROGRAM" + std::to_string(info.param);
}

// Sets the program and its arguments and leaves the rest of Launch at its defaults. A test changes
// what it needs before it constructs the TerminalRun, since the launch is handed over there.
Launch launch_of(int program, std::vector<std::string> arguments = {}) {
    Launch launch;
    launch.program_file = program_path(program);
    launch.arguments = std::move(arguments);
    return launch;
}

// --- On the terminal -----------------------------------------------------

class EachProgram : public ::testing::TestWithParam<int> {};

TEST_P(EachProgram, PromptsThenWaitsAndClosesWithoutEchoingTheKey) {
    TerminalRun run(launch_of(GetParam(), {"/X"}));
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    EXPECT_TRUE(run.still_waiting());
    // The wait above has succeeded, so find gives a real position. What comes from here on is the
    // program's answer to the key.
    const size_t prompt_end = run.terminal_output().find(prompt) + prompt.size();
    run.type("k");
    EXPECT_EQ(run.finish(), "exit 0");
    // An exact comparison: an echoed k would stand beside the closing text and fail it.
    EXPECT_EQ(run.terminal_output().substr(prompt_end), closing);
    // The end alone is compared, because the clearing's escape sequences come before the stream on
    // the terminal.
    EXPECT_TRUE(ends_with(run.terminal_output(), whole_stream(GetParam(), "/X")));
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

TEST_P(EachProgram, RedirectedOutputHoldsExactlyTheStreamWhileTheTerminalIsCleared) {
    Launch launch = launch_of(GetParam(), {"/X"});
    // Standard output goes to a file while the terminal stays in place, so the two can be checked
    // apart: the text must be in the file, the clearing on the terminal, and neither in both.
    launch.output = Output::file;
    TerminalRun run(launch);
    ASSERT_TRUE(run.wait_for_file(prompt));
    EXPECT_TRUE(run.still_waiting());
    run.type("k");
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.output_file(), whole_stream(GetParam(), "/X"));

    // The screen starts full of '#', so a cell the clearing missed shows as '#' instead of passing
    // for a blank.
    Screen screen(launch.rows, launch.columns, '#');
    screen.feed(run.terminal_output());
    for (unsigned row = 0; row != launch.rows; ++row) {
        EXPECT_EQ(screen.row(row), std::string(launch.columns, ' ')) << "row " << row;
    }
    EXPECT_EQ(screen.cursor_row(), 0u);
    EXPECT_EQ(screen.cursor_column(), 0u);
    EXPECT_EQ(screen.not_understood(), std::vector<std::string>{});
}

TEST_P(EachProgram, RunsWithoutControllingTerminalAndSkipsTheClearing) {
    Launch launch = launch_of(GetParam(), {"/X"});
    // The key has to come from a file here, and the k is in it before the start, so the test goes
    // straight to finish without waiting for the prompt.
    launch.controlling_terminal = false;
    launch.input = Input::file;
    launch.input_bytes = "k";
    launch.output = Output::file;
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.output_file(), whole_stream(GetParam(), "/X"));
    // Nothing at all may reach the terminal, neither the text, which goes to the file, nor the
    // clearing.
    EXPECT_EQ(run.terminal_output(), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, EachProgram, programs, program_name);

using TermCase = NamedCase<const char*>;

class TerminalThatCannotDraw : public ::testing::TestWithParam<TermCase> {};

// As in an editor's shell buffer: the text arrives, no escape sequence does.
TEST_P(TerminalThatCannotDraw, GetsTheTextAlone) {
    Launch launch = launch_of(1, {"/X"});
    // A null pointer stands for a TERM that is not set, which is a case apart from one set to the
    // empty string.
    launch.term = GetParam().value;
    TerminalRun run(launch);
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    run.type("k");
    EXPECT_EQ(run.finish(), "exit 0");
    // The whole output is compared and not just its end, so a single escape byte before, inside or
    // after the text fails the test.
    EXPECT_EQ(run.terminal_output(), whole_stream(1, "/X"));
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Term, TerminalThatCannotDraw,
                         Values(TermCase{"Dumb", "dumb"}, TermCase{"Unset", nullptr}, TermCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// An exec may pass no arguments at all, not even the program's name.
TEST(EmptyArgv, GivesAnEmptyTail) {
    Launch launch = launch_of(1);
    launch.empty_argv = true;
    launch.output = Output::file;
    // The key is given with the launch, so the run can go to its end without the test watching for
    // the prompt.
    launch.typed_ahead = "k";
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.output_file(), whole_stream(1, ""));
}

// --- The screen ----------------------------------------------------------

struct ScreenCase {
    const char* name;
    // Must be at least two more than the rows the text takes: the test expects the first line
    // still in row 0 and the cursor in row text.size() + 1, which a scrolled screen would not
    // give.
    unsigned short rows;
    unsigned short columns;
    // Passed as one argument, without the blank that joins it to the program's name. The expected
    // rows put it straight after the announce.
    std::string tail;
};

// The last size is there for code that keeps a row or column in one byte, where 300 would become
// 44. In the case that wraps, 30 bytes of tail leave 10 of the 40 columns, so an announce longer
// than that pushes the tail into a second row.
const std::vector<ScreenCase> screen_cases = {
    {"Standard80x25", 25, 80, "/X"},
    {"Tall132x50", 50, 132, "/X"},
    {"Narrow40x43", 43, 40, "/X"},
    {"TailWrappingAt40", 25, 40, std::string(30, 'x')},
    {"WiderAndTallerThanAByte", 300, 300, "/X"},
};

class ScreenOfEachSize : public ::testing::TestWithParam<std::tuple<int, ScreenCase>> {};

// The rows a terminal shows for lines written from the top left.
std::vector<std::string> shown_rows(const std::vector<std::string>& lines, unsigned columns) {
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        size_t start = 0;
        // The body runs once even for an empty line, which still takes a row. At 40 columns, a
        // line of 45 bytes gives rows of 40 and 5, and a line of exactly 40 gives one row and no
        // blank one after it.
        do {
            rows.push_back(line.substr(start, columns));
            // Padded to the full width, because the test compares these rows with full rows of the
            // screen.
            rows.back().resize(columns, ' ');
            start += columns;
        } while (start < line.size());
    }
    return rows;
}

TEST_P(ScreenOfEachSize, IsClearedAndHomedBeforeTheAnnounce) {
    const auto& [program, screen_case] = GetParam();
    Launch launch = launch_of(program, {screen_case.tail});
    launch.rows = screen_case.rows;
    launch.columns = screen_case.columns;
    TerminalRun run(launch);
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    run.type("k");
    EXPECT_EQ(run.finish(), "exit 0");

    const std::string& output = run.terminal_output();
    // Splits the output in two: what comes before the announce must clear and home the screen by
    // itself, so that blank rows cannot be owed to the text drawn later.
    const size_t announce_at = output.find(announce(program));
    ASSERT_NE(announce_at, std::string::npos);
    Screen screen(launch.rows, launch.columns, '#');
    screen.feed(output.substr(0, announce_at));
    const std::string blank_row(launch.columns, ' ');
    for (unsigned row = 0; row != launch.rows; ++row) EXPECT_EQ(screen.row(row), blank_row) << "row " << row;
    EXPECT_EQ(screen.rows_not_in_default_colours(), std::vector<unsigned>{});
    EXPECT_EQ(screen.cursor_row(), 0u);
    EXPECT_EQ(screen.cursor_column(), 0u);

    // The rest goes to the same screen, so the text is drawn from the cursor position and in the
    // colours that the clearing left.
    screen.feed(output.substr(announce_at));
    const std::vector<std::string> text =
        shown_rows({announce(program) + screen_case.tail, "", prompt}, launch.columns);
    std::vector<unsigned> rows_with_text;
    for (unsigned row = 0; row != launch.rows; ++row) {
        // Rows below the text must still be blank, so anything drawn past the prompt is caught as
        // well.
        EXPECT_EQ(screen.row(row), row < text.size() ? text[row] : blank_row) << "row " << row;
        // The empty line between announce and prompt is left out, since no character is drawn in
        // its row. The row numbers are gathered in rising order, and the comparison below depends
        // on that order.
        if (row < text.size() && text[row] != blank_row) rows_with_text.push_back(row);
    }
    // The text comes out in the colours the terminal had before the clearing.
    EXPECT_EQ(screen.rows_not_in_default_colours(), rows_with_text);
    // Three lines that do not wrap take rows 0 to 2, and the cursor must then be in row 4: the
    // closing text moves it two rows below the prompt.
    EXPECT_EQ(screen.cursor_row(), text.size() + 1);
    EXPECT_EQ(screen.cursor_column(), 0u);
    EXPECT_EQ(screen.not_understood(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenOfEachSize, Combine(programs, ValuesIn(screen_cases)),
                         program_and_case<ScreenCase>);

// --- Keys ------------------------------------------------------------------

struct KeyCase {
    const char* name;
    std::string typed;
    // Empty unless a case says otherwise: the run must then have taken every byte that was typed.
    std::string left_unread = "";
};

// Among them the keys a terminal's cooked mode would act on itself.
const std::vector<KeyCase> key_cases = {
    {"Letter", "k"},
    {"Enter", "\r"},
    {"Escape", "\x1b"},
    {"F1", "\x1bOP"},
    {"F1Vt", "\x1b[11~"},
    {"Up", "\x1b[A"},
    {"CtrlUp", "\x1b[1;5A"},
    {"Utf8Letter", "\xc3\xa9"},
    {"CtrlC", "\x03"},
    {"CtrlBackslash", "\x1c"},
    {"CtrlZ", "\x1a"},
    {"CtrlD", "\x04"},
    {"CtrlS", "\x13"},
    {"CtrlV", "\x16"},
    {"Backspace", "\x7f"},
    // What follows the key stays as it arrived: an Enter is not made a line feed.
    {"LetterThenEnter", "k\r", "\r"},
    // Longer than any key: unknown, but taken up to its final byte all the same.
    {"LongUnknownSequence", "\x1b[1;1;1;1;1;1;1;1;5~"},
};

class KeyEndsTheRun : public ::testing::TestWithParam<std::tuple<int, KeyCase>> {};

TEST_P(KeyEndsTheRun, WithExitCodeZeroAndTheWholeKeyTaken) {
    const auto& [program, key] = GetParam();
    TerminalRun run(launch_of(program));
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    // Taken before the key is typed, from output that is known to hold the prompt.
    const size_t prompt_end = run.terminal_output().find(prompt) + prompt.size();
    run.type(key.typed);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.terminal_output().substr(prompt_end), closing);
    EXPECT_EQ(run.modes_now(), run.modes_before());
    // A key taken in part would show here: if F1's three bytes were read as a lone Escape, "OP"
    // would be left for whatever reads the terminal next.
    EXPECT_EQ(run.unread_input(), key.left_unread);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyEndsTheRun, Combine(programs, ValuesIn(key_cases)), program_and_case<KeyCase>);

// Unlike KeyCase, these bytes are there before the program starts, and what stays unread is
// spelled out for each case.
struct TypeAheadCase {
    const char* name;
    std::string typed_ahead;
    std::string left_unread;
};

const std::vector<TypeAheadCase> type_ahead_cases = {
    {"TwoLetters", "kx", "x"},
    {"LetterThenF1", "k\x1bOP", "\x1bOP"},
    {"F1ThenLetter", "\x1bOPx", "x"},
    {"CtrlUpThenLetter", "\x1b[1;5Ax", "x"},
    {"Utf8LetterThenLetter", "\xc3\xa9x", "x"},
    {"LongUnknownSequenceThenLetter", "\x1b[1;1;1;1;1;1;1;1;5~x", "x"},
};

class KeysTypedAhead : public ::testing::TestWithParam<std::tuple<int, TypeAheadCase>> {};

TEST_P(KeysTypedAhead, EndTheWaitAtOnceAndLeaveTheNextKeyUnread) {
    const auto& [program, type_ahead] = GetParam();
    Launch launch = launch_of(program);
    // Typed before the start, while KeysEndsTheRun types after the prompt. The program must
    // neither throw these bytes away when it changes the terminal's modes nor take more than the
    // first key.
    launch.typed_ahead = type_ahead.typed_ahead;
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    // What comes before the stream is not compared. The whole output is printed on failure, since
    // the test has no other view of it.
    EXPECT_TRUE(ends_with(run.terminal_output(), whole_stream(program, ""))) << run.terminal_output();
    EXPECT_EQ(run.modes_now(), run.modes_before());
    EXPECT_EQ(run.unread_input(), type_ahead.left_unread);
}

INSTANTIATE_TEST_SUITE_P(TypeAhead, KeysTypedAhead, Combine(programs, ValuesIn(type_ahead_cases)),
                         program_and_case<TypeAheadCase>);

// Without IUTF8 the terminal sends one byte per character: a high byte is
// a key of its own, and the next key stays unread.
const std::vector<TypeAheadCase> eight_bit_cases = {
    {"HighByteThenLetter", "\xe9Z", "Z"},
    {"Utf8LeadThenContinuation", "\xc3\xa9", "\xa9"},
    {"AltHighByteThenLetter", "\x1b\xe9Z", "Z"},
};

class EightBitTerminal : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(EightBitTerminal, TakesEveryByteAsOneKey) {
    Launch launch = launch_of(1);
    // The same bytes now divide differently: C3 A9 is one key of two bytes with UTF-8 input, but
    // here C3 ends the run and A9 stays. An escape still joins the byte after it, so 1B E9 is
    // taken together and Z is left.
    launch.utf8 = false;
    launch.typed_ahead = GetParam().typed_ahead;
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.modes_now(), run.modes_before());
    EXPECT_EQ(run.unread_input(), GetParam().left_unread);
}

INSTANTIATE_TEST_SUITE_P(TypeAhead, EightBitTerminal, ValuesIn(eight_bit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Signals ---------------------------------------------------------------

using SignalCase = NamedCase<int>;

// Every signal whose default action ends the process.
const std::vector<SignalCase> signal_cases = {
    {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},       {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
    {"SIGUSR1", SIGUSR1},     {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},     {"SIGVTALRM", SIGVTALRM},
    {"SIGPROF", SIGPROF},     {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},     {"SIGPWR", SIGPWR},
    {"SIGABRT", SIGABRT},     {"SIGSEGV", SIGSEGV},     {"SIGBUS", SIGBUS},       {"SIGILL", SIGILL},
    {"SIGFPE", SIGFPE},       {"SIGTRAP", SIGTRAP},     {"SIGSYS", SIGSYS},       {"SIGSTKFLT", SIGSTKFLT},
    {"SIGIO", SIGIO},         {"SIGRTMIN", SIGRTMIN},   {"SIGRTMAX", SIGRTMAX},
};

class SignalDuringTheWait : public ::testing::TestWithParam<std::tuple<int, SignalCase>> {};

TEST_P(SignalDuringTheWait, RestoresTheTerminalAndEndsByThatSignal) {
    const auto& [program, signal_case] = GetParam();
    TerminalRun run(launch_of(program));
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    // Makes sure the program is in its wait when the signal comes, so that an earlier end is not
    // taken for the signal's work.
    ASSERT_TRUE(run.still_waiting());
    run.send(signal_case.value);
    // The process must die by the signal itself, as its parent would see it: SIGTERM has to give
    // "signal 15", and an exit with some code after the cleanup would not match.
    EXPECT_EQ(run.finish(), "signal " + std::to_string(signal_case.value));
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheWait, Combine(programs, ValuesIn(signal_cases)),
                         program_and_case<SignalCase>);

class IgnoredSignal : public ::testing::TestWithParam<SignalCase> {};

// As under nohup, or for a job started without job control.
TEST_P(IgnoredSignal, StaysIgnored) {
    Launch launch = launch_of(1);
    // An ignored signal stays ignored across exec, so the program starts with it that way. If it
    // installed its own handler without looking, the signal would end the run.
    launch.ignored_signals = {GetParam().value};
    TerminalRun run(launch);
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    run.send(GetParam().value);
    EXPECT_TRUE(run.still_waiting());
    // An ordinary key must still end the run normally after the signal has been ignored.
    run.type("k");
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         Values(SignalCase{"SIGHUP", SIGHUP}, SignalCase{"SIGINT", SIGINT},
                                SignalCase{"SIGUSR1", SIGUSR1}, SignalCase{"SIGALRM", SIGALRM}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second signal that arrives while the first is restoring the terminal
// must not end the process before the modes are back. The race is narrow,
// so each storm is repeated.
class SignalStorm : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalStorm, NeverLeavesTheTerminalRaw) {
    // Each storm needs a new run, because the signals end the program: 60 runs and up to 12,000
    // signals for each case of the table.
    constexpr int storms = 60;
    constexpr int signals_per_storm = 200;
    for (int storm = 0; storm != storms; ++storm) {
        TerminalRun run(launch_of(1));
        ASSERT_TRUE(run.wait_for_terminal(prompt));
        // Sent without a pause, so that some arrive while the first is being handled. Signals of
        // one number that are already pending merge, so the program may see far fewer than 200.
        for (int sent = 0; sent != signals_per_storm; ++sent) run.send(GetParam().value);
        // ASSERT, not EXPECT: the first storm that goes wrong ends the test and gives its number,
        // instead of up to 59 more failures following it.
        ASSERT_EQ(run.finish(), "signal " + std::to_string(GetParam().value)) << "storm " << storm;
        ASSERT_EQ(run.modes_now(), run.modes_before()) << "storm " << storm;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalStorm,
                         Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop sent from outside cannot be caught: the continue puts raw mode
// back, over whatever a shell set meanwhile, and keeps the keys typed.
TEST(StopFromOutside, IsRepairedWhenContinued) {
    TerminalRun run(launch_of(1, {"/X"}));
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    run.send(SIGSTOP);
    // The stop must have taken effect before the modes are changed. Otherwise the program could
    // still be running when they change, and the test would not show what the continue repairs.
    ASSERT_TRUE(run.wait_until_stopped());
    // Does what a shell does when its job stops: the program's raw mode is gone when the continue
    // arrives.
    run.put_modes_before_back();
    run.send(SIGCONT);
    EXPECT_TRUE(run.still_waiting());
    const size_t prompt_end = run.terminal_output().find(prompt) + prompt.size();
    run.type("k");
    EXPECT_EQ(run.finish(), "exit 0");
    // Had the continue left the modes as they were put, k would be echoed here; had it drawn the
    // text again, a second prompt would stand before the closing.
    EXPECT_EQ(run.terminal_output().substr(prompt_end), closing) << "echoed, or drawn again";
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

TEST(StopFromOutside, LosesNoKeyTypedWhileStopped) {
    TerminalRun run(launch_of(1, {"/X"}));
    ASSERT_TRUE(run.wait_for_terminal(prompt));
    run.send(SIGSTOP);
    ASSERT_TRUE(run.wait_until_stopped());
    // Two keys, to catch both errors: if the continue dropped waiting input the run would not end,
    // and if it took too much the x would be missing below.
    run.type("kx");
    run.send(SIGCONT);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.modes_now(), run.modes_before());
    EXPECT_EQ(run.unread_input(), "x");
}

// --- What the caller does to standard output and standard input -----------

using OutputCase = NamedCase<Output>;

const std::vector<OutputCase> output_cases = {
    {"Closed", Output::closed},
    {"FullDevice", Output::full_device},
    {"ClosedPipe", Output::closed_pipe},
};

class FailingOutput : public ::testing::TestWithParam<std::tuple<int, OutputCase>> {};

TEST_P(FailingOutput, StillEndsWithExitCodeZero) {
    const auto& [program, output_case] = GetParam();
    Launch launch = launch_of(program, {"/X"});
    launch.output = output_case.value;
    launch.typed_ahead = "k";
    TerminalRun run(launch);
    // Writing to a pipe with no reader raises SIGPIPE, whose default action would give "signal 13"
    // here. A write that fails with an error must not change the exit code either.
    EXPECT_EQ(run.finish(), "exit 0");
    // With standard output closed, descriptor 1 is free, and the next file opened can get it. If
    // that file is the terminal, text meant for standard output would appear on it.
    EXPECT_EQ(run.terminal_output().find("NOW"), std::string::npos) << "text strayed onto the terminal";
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailingOutput, Combine(programs, ValuesIn(output_cases)),
                         program_and_case<OutputCase>);

struct InputCase {
    const char* name;
    Input input;
    std::string file_bytes;
    // Checked for Input::file alone. For the bytes 1B 4F 50 it is 1: from a file the escape is a
    // key by itself and two bytes stay for the next reader, while a terminal's F1 is taken as all
    // three.
    off_t offset_after;  // of the input file
};

// Beside the table's files and NUL: what only a Linux caller can give.
const std::vector<InputCase> input_cases = {
    {"FileWithASequenceTakenAsBytes", Input::file, "\x1bOP", 1},
    {"Closed", Input::closed, "", 0},
    {"PipeClosedByItsWriter", Input::finished_pipe, "", 0},
};

class InputNotATerminal : public ::testing::TestWithParam<std::tuple<int, InputCase>> {};

TEST_P(InputNotATerminal, NeverHangsAndEndsWithExitCodeZero) {
    const auto& [program, input_case] = GetParam();
    Launch launch = launch_of(program, {"/X"});
    launch.input = input_case.input;
    launch.input_bytes = input_case.file_bytes;
    launch.output = Output::file;
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.output_file(), whole_stream(program, "/X"));
    // The other inputs have no file whose offset could be checked.
    if (input_case.input == Input::file) {
        EXPECT_EQ(run.input_file_offset(), input_case.offset_after);
    }
    EXPECT_EQ(run.modes_now(), run.modes_before());
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputNotATerminal, Combine(programs, ValuesIn(input_cases)),
                         program_and_case<InputCase>);

// Open for writing alone, no byte can ever be read from it, and poll never
// says there is one: the wait ends as at the end of input.
TEST(InputOpenForWritingAlone, EndsTheWait) {
    Launch launch = launch_of(1, {"/X"});
    launch.input = Input::pipe_write_end;
    launch.output = Output::file;
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(run.output_file(), whole_stream(1, "/X"));
}

// --- The table of runs every build makes ----------------------------------

// The tail as argv gives it: the layer joins the arguments with one blank
// each, after the one that follows the program's name.
std::vector<std::string> arguments_of(const std::string& tail) {
    std::vector<std::string> arguments;
    // Without this, an empty tail would reach substr(1) below, which throws std::out_of_range. A
    // tail of one blank is different: it gives one empty argument.
    if (tail.empty()) return arguments;
    // Skips the first byte without looking at it. The caller must have made sure that it is a
    // blank.
    size_t start = 1;
    // Two blanks in a row give an empty argument, so that joining restores them: " A  B" is cut at
    // 2 and 3 into "A", "" and "B". Blanks are not kept inside an argument, which makes no
    // difference once all are joined.
    for (size_t blank; (blank = tail.find(' ', start)) != std::string::npos; start = blank + 1)
        arguments.push_back(tail.substr(start, blank - start));
    // The piece after the last blank. If the tail ends in a blank, start equals its size, which
    // substr allows, and the last argument is empty.
    arguments.push_back(tail.substr(start));
    return arguments;
}

const std::string& typed(RunKey key) {
    // Static, because the function returns a reference to one of them. A key that is neither of
    // the two gives the empty string, so nothing is typed.
    static const std::string letter = "a", f1 = "\x1bOP", none;
    return key == RunKey::letter_a ? letter : key == RunKey::f1 ? f1 : none;
}

class TableOfRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(TableOfRuns, WritesTheStream) {
    const RunCase& row = GetParam();
    // A row can carry a fault instead of a usable case. It is looked at before anything else in
    // the row is relied on, and its text becomes the failure message.
    if (!row.fault.empty()) FAIL() << row.fault;
    // Comes before the checks below, so a row marked as not for the host is skipped with its
    // reason and does not fail them.
    if (const std::string why = reason_not_on(row, "host"); !why.empty()) GTEST_SKIP() << why;
    // Has to stand before arguments_of, which would drop a first byte other than a blank without a
    // word.
    ASSERT_TRUE(row.tail.empty() || row.tail[0] == ' ')
        << "argv always puts one blank after the name: the row needs not-on host";
    ASSERT_TRUE(row.code_page == 0 || row.code_page == 65001)
        << "argv's bytes are passed as they are, which under a code page are the row's UTF-8 text: "
           "a row in code page "
        << row.code_page << " needs not-on host";

    Launch launch = launch_of(row.program, arguments_of(row.tail));
    launch.output = Output::file;
    launch.typed_ahead = typed(row.key);
    // A row that names neither nul nor a file keeps the launch's default input.
    if (row.input == RunInput::nul) launch.input = Input::empty_device;
    if (row.input == RunInput::file) {
        launch.input = Input::file;
        launch.input_bytes = row.input_bytes;
    }
    TerminalRun run(launch);
    EXPECT_EQ(run.finish(), "exit 0");
    EXPECT_EQ(visible(run.output_file()), visible(row.stream));
    if (row.input == RunInput::file) {
        // The offset is what was read: with 3 bytes given and 2 left it must be 1. input_left must
        // not be longer than input_bytes, or the subtraction wraps.
        EXPECT_EQ(run.input_file_offset(), off_t(row.input_bytes.size() - row.input_left.size()));
    }
    EXPECT_EQ(run.modes_now(), run.modes_before());
    EXPECT_EQ(run.unread_input(), "") << "the key is taken whole";
}

// The table is read while the tests are being registered, and each row's own name becomes its
// test's name, so names in the table must be unique and fit for GoogleTest.
INSTANTIATE_TEST_SUITE_P(Table, TableOfRuns, ValuesIn(table_of_runs()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
