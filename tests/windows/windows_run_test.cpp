// The Windows programs under Wine. Each run goes through the console
// driver (tools/windows), which Wine runs in a pseudo-terminal of its own:
// it prepares the console, starts the program with a raw command line,
// types key records once the prompt shows and reports what was left.
// Beside those: the calls the program makes, traced by Wine; what it
// imports; the ZIP; and one run with keys typed on the terminal itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/commands.h"
#include "support/files.h"
#include "support/program_output.h"
#include "support/run_cases.h"
#include "wine_run.h"

#if !defined(WINDOWS_PROGRAMS_DIR) || !defined(WINDOWS_PACKAGE) || !defined(CONSOLE_DRIVER) || \
    !defined(MINGW_OBJDUMP) || !defined(PROJECT_LICENSE)
#error "the build sets WINDOWS_PROGRAMS_DIR, WINDOWS_PACKAGE, CONSOLE_DRIVER, MINGW_OBJDUMP and PROJECT_LICENSE"
#endif

namespace {

namespace fs = std::filesystem;

std::string program_path(int number) {
    return std::string(WINDOWS_PROGRAMS_DIR) + "/PROGRAM" + std::to_string(number) + ".EXE";
}

const std::string stream_up_to_prompt = "\r\n\r\n" + prompt;

// Key records as the driver takes them: +VK/SCAN/CHAR/STATE going down,
// -VK/SCAN/CHAR/STATE coming up, in hex.
struct Key {
    unsigned virtual_key, scan_code, character, state;
};
std::string down(const Key& key) {
    char text[40];
    snprintf(text, sizeof text, "+%x/%x/%x/%x", key.virtual_key, key.scan_code, key.character, key.state);
    return text;
}
std::string up(const Key& key) { return "-" + down(key).substr(1); }
std::string press(const Key& key) { return down(key) + "," + up(key); }

// Records as the driver reports those left: their count, then each.
std::string left_records(const std::string& records) {
    if (records.empty()) return "0";
    std::string listed = records;
    std::replace(listed.begin(), listed.end(), ',', ' ');
    return std::to_string(std::count(records.begin(), records.end(), ',') + 1) + " " + listed;
}

constexpr unsigned shift_state = 0x10, ctrl_state = 0x08, alt_state = 0x02, grey_state = 0x100;
constexpr Key letter_a = {0x41, 0x1E, 'a', 0};
constexpr Key letter_b = {0x42, 0x30, 'b', 0};
constexpr Key shift_key = {0x10, 0x2A, 0, shift_state};
constexpr Key shift_up_state = {0x10, 0x2A, 0, 0};
constexpr Key ctrl_key = {0x11, 0x1D, 0, ctrl_state};
constexpr Key ctrl_up_state = {0x11, 0x1D, 0, 0};
constexpr Key ctrl_c = {0x43, 0x2E, 0x03, ctrl_state};
constexpr Key alt_key = {0x12, 0x38, 0, alt_state};
constexpr Key alt_up_state = {0x12, 0x38, 0, 0};
constexpr Key alt_x = {0x58, 0x2D, 'x', alt_state};
constexpr Key enter = {0x0D, 0x1C, '\r', 0};
constexpr Key escape = {0x1B, 0x01, 0x1B, 0};
constexpr Key f1 = {0x70, 0x3B, 0, 0};
constexpr Key f11 = {0x7A, 0x57, 0, 0};
constexpr Key f12 = {0x7B, 0x58, 0, 0};
constexpr Key cursor_up = {0x26, 0x48, 0, grey_state};
constexpr Key delete_key = {0x2E, 0x53, 0, grey_state};

// One run of a program through the driver.
struct Drive {
    int program = 1;
    std::string command_line = "PROGRAM1";
    std::string input = "console";  // console, nul, pipe:HEX, or file:BYTES
    bool output_to_file = true;
    std::string keys_ahead, keys;
    std::string buffer, window;  // COLUMNSxROWS; LEFT,TOP,COLUMNSxROWS
    std::string mode, signal, control_event;
    std::string code_page;  // the console's, if not Wine's own (437 here)
    bool close_input = false;
    TerminalSize terminal;
};

struct Report {
    std::map<std::string, std::string> lines;  // by first word: the rest
    std::vector<std::string> text, attributes;  // each row of the buffer
    std::string output;                         // standard output, if in a file
    std::string terminal;                       // what Wine wrote to the terminal
    int driver_exit = -1;

    std::string operator[](const std::string& word) const {
        const auto found = lines.find(word);
        return found == lines.end() ? "(none)" : found->second;
    }
    std::vector<unsigned> modes() const { return hex_numbers("modes"); }
    // The screen buffer's, before and after the run.
    std::vector<unsigned> output_modes() const { return hex_numbers("output_modes"); }
    std::vector<unsigned> hex_numbers(const std::string& word) const {
        std::vector<unsigned> numbers;
        std::istringstream line((*this)[word]);
        for (unsigned number = 0; line >> std::hex >> number;) numbers.push_back(number);
        return numbers;
    }
    std::string context() const { return "terminal: " + terminal; }
};

Report drive(const Drive& drive) {
    TemporaryFolder folder("windows-test");
    const fs::path report_path = folder.path() / "report.txt";
    const fs::path output_path = folder.path() / "output.bin";
    // A command line near Windows's limit does not fit in the driver's own
    // in hex: it goes in a file.
    std::string command_line = hex(drive.command_line);
    if (drive.command_line.size() > 4096) {
        write_file(folder.path() / "command_line.txt", drive.command_line);
        command_line = "@" + windows_path(folder.path() / "command_line.txt");
    }
    std::vector<std::string> arguments = {CONSOLE_DRIVER, windows_path(report_path),
                                          windows_path(program_path(drive.program)), command_line};
    const auto option = [&](const char* name, const std::string& value) {
        if (value.empty()) return;
        arguments.push_back(name);
        arguments.push_back(value);
    };
    std::string input = drive.input;
    if (input.compare(0, 5, "file:") == 0) {
        write_file(folder.path() / "input.bin", input.substr(5));
        input = windows_path(folder.path() / "input.bin");
    }
    option("--stdin", input);
    if (drive.output_to_file) option("--stdout", windows_path(output_path));
    option("--ahead", drive.keys_ahead);
    option("--keys", drive.keys);
    option("--buffer", drive.buffer);
    option("--window", drive.window);
    option("--mode", drive.mode);
    option("--code-page", drive.code_page);
    option("--close-input", drive.close_input ? "1" : "");
    option("--signal", drive.signal);
    option("--control-event", drive.control_event);

    const WineRun run = run_in_wine_terminal(arguments, drive.terminal);
    Report report;
    report.terminal = run.terminal;
    report.driver_exit = run.exit_code;
    std::istringstream lines(read_file(report_path));
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        // Rows are "text N ..." and "attributes N ...".
        if (word == "text" || word == "attributes") {
            const size_t after_number = rest.find(' ');
            auto& rows = word == "text" ? report.text : report.attributes;
            rows.push_back(after_number == std::string::npos ? "" : rest.substr(after_number + 1));
        } else {
            report.lines[word] = rest;
        }
    }
    if (drive.output_to_file) report.output = read_file(output_path);
    return report;
}

// What every run that ends by its key shows.
void expect_normal_end(const Report& report) {
    EXPECT_EQ(report.driver_exit, 0) << report.context();
    EXPECT_EQ(report["exit"], "0") << report.context();
}

// --- The command tail, from the raw command line.

struct TailCase {
    const char* name;
    int program;
    std::string command_line;  // UTF-8
    std::string tail;          // in the console's code page, Wine's 437
};

// Beside the table of runs: what only a Windows command line can hold.
const std::vector<TailCase> tail_cases = {
    {"QuotedProgramName", 1, "\"Z:\\some folder\\PROGRAM1.EXE\" /X", "/X"},
    {"QuotedNameRightBeforeTail", 1, "\"PROGRAM1\"/X", "/X"},
    {"NameEndsAtATab", 1, "PROGRAM1\t/X", "/X"},
    {"EmptyCommandLine", 1, "", ""},
    {"LongestCommandLine", 1, "PROGRAM1 " + std::string(32744, 'x'), std::string(126, 'x')},
};

void PrintTo(const TailCase& row, std::ostream* out) { *out << row.name; }

class Tail : public testing::TestWithParam<TailCase> {};

TEST_P(Tail, IsShownAsTheProgramGotIt) {
    Drive run;
    run.program = GetParam().program;
    run.command_line = GetParam().command_line;
    run.input = "nul";
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(report.output, whole_stream(GetParam().program, GetParam().tail));
}

INSTANTIATE_TEST_SUITE_P(Windows, Tail, testing::ValuesIn(tail_cases),
                         [](const testing::TestParamInfo<TailCase>& info) { return info.param.name; });

// --- The table of runs every build makes.

// The command line for the driver, in UTF-8. A row in a code page gives
// its tail as UTF-8 text already; otherwise each tail byte is the
// character that the OEM code page, 437, gives that byte.
std::string command_line_of(const RunCase& row) {
    if (row.code_page != 0) return command_name(row) + row.tail;
    const std::optional<std::string> utf8 = converted(row.tail, "CP437", "UTF-8");
    if (!utf8) throw std::runtime_error("the tail is not in code page 437");
    return command_name(row) + *utf8;
}

Key key_of(RunKey key) { return key == RunKey::f1 ? f1 : letter_a; }

class TableOfRuns : public testing::TestWithParam<RunCase> {};

TEST_P(TableOfRuns, WritesTheStream) {
    const RunCase& row = GetParam();
    if (!row.fault.empty()) FAIL() << row.fault;
    if (const std::string why = reason_not_on(row, "windows"); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(row.tail.empty() || row.tail[0] == ' ' || row.tail[0] == '\t')
        << "a tail that does not start with a blank or a tab is part of the program's name: "
           "the row needs not-on windows";

    Drive run;
    run.program = row.program;
    run.command_line = command_line_of(row);
    if (row.code_page != 0) run.code_page = std::to_string(row.code_page);
    std::string left;
    if (row.input == RunInput::keyboard) {
        run.keys_ahead = press(key_of(row.key));
        left = up(key_of(row.key));
    } else {
        run.input = row.input == RunInput::nul ? "nul" : "file:" + row.input_bytes;
        // A key in the console's buffer is not the program's input here.
        run.keys_ahead = press(letter_b);
        left = press(letter_b);
    }
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(visible(report.output), visible(row.stream));
    EXPECT_EQ(report["left"], left_records(left));
    if (row.input == RunInput::file) {
        EXPECT_EQ(report["input_position"], std::to_string(row.input_bytes.size() - row.input_left.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TableOfRuns, testing::ValuesIn(table_of_runs()),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// --- Keys: the first record that is a key ends the wait, and the records
// after it stay in the console's input buffer.

struct KeyCase {
    const char* name;
    std::string keys_ahead, keys;
    std::string left;  // the records left in the buffer
};

const std::vector<KeyCase> key_cases = {
    {"Letter", "", press(letter_a), up(letter_a)},
    {"F1", "", press(f1), up(f1)},
    {"F11", "", press(f11), up(f11)},
    {"F12", "", press(f12), up(f12)},
    {"Up", "", press(cursor_up), up(cursor_up)},
    {"Delete", "", press(delete_key), up(delete_key)},
    {"Escape", "", press(escape), up(escape)},
    {"Enter", "", press(enter), up(enter)},
    {"CtrlC", "", down(ctrl_key) + "," + press(ctrl_c) + "," + up(ctrl_up_state),
     up(ctrl_c) + "," + up(ctrl_up_state)},
    {"AltLetter", "", down(alt_key) + "," + press(alt_x) + "," + up(alt_up_state),
     up(alt_x) + "," + up(alt_up_state)},
    {"ShiftAloneThenAKey", "", down(shift_key) + "," + up(shift_up_state) + "," + press(letter_a),
     up(letter_a)},
    {"ReleaseOfTheCommandsEnterThenAKey", "", up(enter) + "," + press(letter_a), up(letter_a)},
    {"KeyWithAnotherAfterIt", "", press(letter_a) + "," + press(letter_b),
     up(letter_a) + "," + press(letter_b)},
    {"TypedAhead", press(letter_a) + "," + press(letter_b), "", up(letter_a) + "," + press(letter_b)},
};

void PrintTo(const KeyCase& row, std::ostream* out) { *out << row.name; }

class KeyEndsTheWait : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyEndsTheWait, AndNothingAfterItIsTaken) {
    Drive run;
    run.keys_ahead = GetParam().keys_ahead;
    run.keys = GetParam().keys;
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(report.output, whole_stream(1, ""));
    EXPECT_EQ(report["left"], left_records(GetParam().left));
}

INSTANTIATE_TEST_SUITE_P(Windows, KeyEndsTheWait, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// Ctrl-Break never reaches the input buffer on Windows: the console sends
// it to each process's control handlers, on a thread of its own, as the
// driver does here. Ctrl-C comes that way when a program sends it.
TEST(Signals, CtrlBreakIsAKey) {
    Drive run;
    run.control_event = "1";
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(report.output, whole_stream(1, ""));
}

TEST(Signals, CtrlCSentToTheConsoleIsAKey) {
    Drive run;
    run.signal = "ctrl-c";
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(report.output, whole_stream(1, ""));
}

// --- Standard input that is not the console.

struct InputCase {
    const char* name;
    std::string input;
    std::string position;  // how far a file was read; "(none)" for others
};

// Beside the table's files and NUL: pipes.
const std::vector<InputCase> input_cases = {
    {"PipeGivenAKeyAfterThePrompt", "pipe:41", "(none)"},
    {"PipeClosedWithoutAKey", "pipe:", "(none)"},
    // No key can come from these: the wait ends at once.
    {"ScreenBuffer", "conout", "(none)"},
    {"ConsoleInputOpenedForWritingAlone", "conin-write-only", "(none)"},
};

void PrintTo(const InputCase& row, std::ostream* out) { *out << row.name; }

class StandardInput : public testing::TestWithParam<InputCase> {};

TEST_P(StandardInput, GivesOneKeyOrEndsTheWait) {
    Drive run;
    run.input = GetParam().input;
    // A key in the console's buffer is not the program's input here.
    run.keys_ahead = press(letter_b);
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(report.output, whole_stream(1, ""));
    EXPECT_EQ(report["input_position"], GetParam().position);
    EXPECT_EQ(report["left"], left_records(press(letter_b)));
    // No mode but the console input's is the program's to change.
    const std::vector<unsigned> output_modes = report.output_modes();
    ASSERT_EQ(output_modes.size(), 2u) << report.context();
    EXPECT_EQ(output_modes[1], output_modes[0]) << "the screen buffer's output mode, after and before";
}

INSTANTIATE_TEST_SUITE_P(Windows, StandardInput, testing::ValuesIn(input_cases),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// A console input that fails to give records, here because its handle was
// closed under the program, can give no key: the wait ends.
TEST(StandardInputLost, ConsoleInputClosedDuringTheWaitEndsIt) {
    Drive run;
    run.close_input = true;
    const Report report = drive(run);
    expect_normal_end(report);
    EXPECT_EQ(report.output, whole_stream(1, ""));
}

// The screen buffer as standard input from a cmd batch, as a user writes
// it: the run ends with no key, and the batch goes on. Wine's console
// draws only what changed, so the prompt is what surely shows.
TEST(StandardInputFromCmd, ScreenBufferEndsTheWait) {
    TemporaryFolder folder("windows-test");
    const fs::path batch = folder.path() / "RUN.CMD";
    write_file(batch, "@echo off\r\n" + windows_path(program_path(1)) +
                          " y < CONOUT$\r\necho BATCH WENT ON %ERRORLEVEL%\r\n");
    const WineRun run = run_in_wine_terminal({"cmd", "/c", windows_path(batch)});
    EXPECT_EQ(run.exit_code, 0) << run.terminal;
    EXPECT_NE(run.terminal.find(prompt), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("BATCH WENT ON 0"), std::string::npos) << run.terminal;
}

// --- The screen: only the visible window is cleared, and the text lands in
// it from its top-left corner.

struct ScreenCase {
    const char* name;
    std::string buffer, window;
    int columns, rows, left, top;  // of the buffer, then the window's corner
    int window_columns, window_rows;
    bool output_to_file;
};

const std::vector<ScreenCase> screen_cases = {
    {"Size80x25", "80x25", "", 80, 25, 0, 0, 80, 25, false},
    {"Size132x50", "132x50", "", 132, 50, 0, 0, 132, 50, false},
    {"WindowScrolledWithinALargerBuffer", "80x300", "0,100,80x25", 80, 300, 0, 100, 80, 25, false},
    {"OutputRedirected", "80x25", "", 80, 25, 0, 0, 80, 25, true},
};

// The driver's pattern, in every cell the program must leave alone.
char pattern_character(int x, int y) { return char('a' + (x + 2 * y) % 26); }
std::string pattern_attribute(int x, int y) {
    char text[3];
    snprintf(text, sizeof text, "%02x", 0x10 + (x + y) % 15 + 1);
    return text;
}

void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

class Screen : public testing::TestWithParam<ScreenCase> {};

TEST_P(Screen, OnlyTheWindowIsCleared) {
    const ScreenCase& screen = GetParam();
    Drive run;
    run.buffer = screen.buffer;
    run.window = screen.window;
    run.output_to_file = screen.output_to_file;
    run.command_line = "PROGRAM1 /X";
    run.keys = press(letter_a);
    const Report report = drive(run);
    expect_normal_end(report);
    ASSERT_EQ(report.text.size(), size_t(screen.rows)) << report.context();
    EXPECT_EQ(report["window"], std::to_string(screen.left) + " " + std::to_string(screen.top) + " " +
                                    std::to_string(screen.window_columns) + " " +
                                    std::to_string(screen.window_rows));
    std::vector<std::string> shown = {announce(1) + "/X", "", prompt};
    if (screen.output_to_file) shown.clear();
    for (int y = 0; y != screen.rows; ++y) {
        std::string text, attributes;
        const int row_in_window = y - screen.top;
        const bool in_window = row_in_window >= 0 && row_in_window < screen.window_rows;
        for (int x = 0; x != screen.columns; ++x) {
            if (in_window) {
                const std::string& line = size_t(row_in_window) < shown.size() ? shown[size_t(row_in_window)] : "";
                text += size_t(x) < line.size() ? line[size_t(x)] : ' ';
                attributes += "07";
            } else {
                text += pattern_character(x, y);
                attributes += pattern_attribute(x, y);
            }
        }
        EXPECT_EQ(report.text[size_t(y)], text) << "row " << y;
        EXPECT_EQ(report.attributes[size_t(y)], attributes) << "row " << y;
    }
    // Two rows below the prompt's after the key; at the corner if nothing
    // was written there.
    const int cursor_row = screen.top + (screen.output_to_file ? 0 : 4);
    EXPECT_EQ(report["cursor"], std::to_string(screen.left) + " " + std::to_string(cursor_row));
    if (screen.output_to_file) {
        EXPECT_EQ(report.output, whole_stream(1, "/X"));
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Screen, testing::ValuesIn(screen_cases),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// --- The console's input modes: Ctrl-C processing and VT input are off
// during the wait, and the modes are as they were found after any end.

struct ModeCase {
    const char* name;
    std::string mode_before;
    std::string control_event;  // how the run ends, if not by a key
    unsigned mode_waiting;
    bool ends_by_its_key;
};

const std::vector<ModeCase> mode_cases = {
    {"ProcessedAndVtInputTakenOff", "2f7", "", 0xf6, true},
    {"LeftAsTheyAreWhenAlreadyRaw", "1f6", "", 0x1f6, true},
    {"BackAfterCtrlBreak", "2f7", "1", 0xf6, true},
    {"BackWhenTheConsoleIsClosed", "2f7", "2", 0xf6, false},
    {"BackAtLogOff", "2f7", "5", 0xf6, false},
    {"BackAtShutDown", "2f7", "6", 0xf6, false},
};

void PrintTo(const ModeCase& row, std::ostream* out) { *out << row.name; }

class Modes : public testing::TestWithParam<ModeCase> {};

TEST_P(Modes, AreRestored) {
    Drive run;
    run.mode = GetParam().mode_before;
    run.control_event = GetParam().control_event;
    if (run.control_event.empty()) run.keys = press(letter_a);
    const Report report = drive(run);
    EXPECT_EQ(report.driver_exit, 0) << report.context();
    ASSERT_NE(report["modes"], "(none)") << report.context();
    const std::vector<unsigned> modes = report.modes();
    EXPECT_EQ(modes[0], std::stoul(GetParam().mode_before, nullptr, 16));
    EXPECT_EQ(modes[1], GetParam().mode_waiting);
    EXPECT_EQ(modes[2], modes[0]);
    if (GetParam().ends_by_its_key) {
        EXPECT_EQ(report["exit"], "0");
        EXPECT_EQ(report.output, whole_stream(1, ""));
    } else {
        EXPECT_NE(report["exit"], "none") << "the program did not end";
        EXPECT_EQ(report.output, announce(1) + stream_up_to_prompt);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, Modes, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// --- The calls the program makes, as Wine's relay trace shows them, with
// no console at all: one WriteFile per write, the zero-byte ones included,
// and standard input read a byte at a time.

struct TracedCalls {
    std::vector<std::string> write_handles;
    std::vector<unsigned> write_counts;
    std::vector<unsigned> read_counts;
};

TracedCalls traced_calls(const std::string& trace) {
    TracedCalls calls;
    const std::regex call(R"(Call KERNEL32\.(WriteFile|ReadFile)\(([0-9a-f]+),[0-9a-f]+,([0-9a-f]+),)");
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch found;
        if (!std::regex_search(line, found, call)) continue;
        const unsigned count = unsigned(std::stoul(found[3], nullptr, 16));
        if (found[1] == "WriteFile") {
            calls.write_handles.push_back(found[2]);
            calls.write_counts.push_back(count);
        } else {
            calls.read_counts.push_back(count);
        }
    }
    return calls;
}

TEST(Calls, TenWritesAndOneByteRead) {
    TemporaryFolder folder("windows-test");
    write_file(folder.path() / "input.bin", "AB");
    const int exit_code = run_in_wine_without_console(
        {program_path(2), "/X"}, (folder.path() / "input.bin").string(),
        (folder.path() / "output.bin").string(), (folder.path() / "trace.txt").string(), "+relay");
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(read_file(folder.path() / "output.bin"), whole_stream(2, "/X"));
    const TracedCalls calls = traced_calls(read_file(folder.path() / "trace.txt"));
    EXPECT_EQ(calls.write_counts, (std::vector<unsigned>{23, 2, 2, 0, 2, 29, 0, 2, 0, 2}));
    ASSERT_FALSE(calls.write_handles.empty());
    EXPECT_EQ(std::count(calls.write_handles.begin(), calls.write_handles.end(), calls.write_handles[0]),
              10);
    EXPECT_EQ(calls.read_counts, std::vector<unsigned>{1});
}

// --- What the build gives: x86-64 console programs that import KERNEL32
// alone, and the ZIP.

class Executable : public testing::TestWithParam<int> {};

TEST_P(Executable, IsAnX8664ConsoleProgramImportingKernel32Alone) {
    const std::string headers =
        run_command(std::string(MINGW_OBJDUMP) + " -p " + shell_quoted(program_path(GetParam()))).output;
    EXPECT_NE(headers.find("file format pei-x86-64"), std::string::npos) << headers;
    EXPECT_NE(headers.find("(Windows CUI)"), std::string::npos) << headers;
    std::vector<std::string> libraries;
    const std::regex library(R"(DLL Name: (\S+))");
    for (auto found = std::sregex_iterator(headers.begin(), headers.end(), library);
         found != std::sregex_iterator(); ++found)
        libraries.push_back((*found)[1]);
    EXPECT_EQ(libraries, std::vector<std::string>{"KERNEL32.dll"});
}

INSTANTIATE_TEST_SUITE_P(Windows, Executable, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Program" + std::to_string(info.param);
                         });

TEST(Package, HoldsTheProgramsTextsThatRun) {
    TemporaryFolder folder("windows-test");
    ASSERT_TRUE(fs::is_regular_file(WINDOWS_PACKAGE)) << WINDOWS_PACKAGE;
    const std::string top = fs::path(WINDOWS_PACKAGE).stem().string();
    std::vector<std::string> names = archive_names(WINDOWS_PACKAGE);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{top + "/LICENSE.TXT", top + "/PROGRAM1.EXE",
                                               top + "/PROGRAM2.EXE", top + "/PROGRAM3.EXE",
                                               top + "/README.TXT"}));
    unpack_archive(WINDOWS_PACKAGE, folder.path());
    const fs::path unpacked = folder.path() / top;
    for (const char* text : {"README.TXT", "LICENSE.TXT"})
        EXPECT_EQ(dos_text_fault(read_file(unpacked / text)), "") << text;
    EXPECT_EQ(read_file(unpacked / "LICENSE.TXT"), with_crlf(read_file(PROJECT_LICENSE)));
    for (int program = 1; program <= 3; ++program) {
        const std::string name = "PROGRAM" + std::to_string(program) + ".EXE";
        EXPECT_TRUE(read_file(unpacked / name) == read_file(program_path(program)))
            << name << " is not this build's";
    }
    const fs::path output = folder.path() / "output.bin";
    const int exit_code = run_in_wine_without_console(
        {(unpacked / "PROGRAM2.EXE").string(), "/X"}, "/dev/null", output.string(),
        (folder.path() / "errors.txt").string(), "-all");
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(read_file(output), whole_stream(2, "/X"));
}

// --- A person's path: xterm's keys typed on the terminal that Wine's
// console reads. Wine leaves the terminal's signal keys and echo on, so
// this is a smoke test of an ordinary key only.

TEST(TypedOnTheTerminal, XtermCursorUpEndsTheWait) {
    const WineRun run = run_in_wine_terminal({program_path(1), "/X"}, {}, "\x1b[A");
    EXPECT_EQ(run.exit_code, 0) << run.terminal;
    const size_t prompt_at = run.terminal.find(prompt);
    ASSERT_NE(prompt_at, std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("NOW EXECUTING PROGRAM1"), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find("\r\n\r", prompt_at), std::string::npos) << run.terminal;
}

}  // namespace
