// The three DOS executables in DOSBox: the byte stream for shell and exact
// tails, keys typed ahead, the screen in several text modes, the memory
// block while the program waits, and standard input redirected. Every case
// runs both builds, of all three programs where the program's number could
// matter; a few DOSBox starts, side by side, run all the cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mz_image.h"
#include "support/bytes.h"
#include "support/dosbox_run.h"
#include "support/program_output.h"
#include "support/run_cases.h"

#if !defined(DOS_HELPERS_DIR) || !defined(DOS_PROGRAMS_DIR) || \
    !defined(DOS_O2_PROGRAMS_DIR) || !defined(DOSBOX_EXECUTABLE) || !defined(DOSBOX_CONFIGURATION)
#error "the build sets DOS_HELPERS_DIR, DOS_PROGRAMS_DIR, DOS_O2_PROGRAMS_DIR, DOSBOX_EXECUTABLE and DOSBOX_CONFIGURATION"
#endif

namespace {

namespace fs = std::filesystem;

const Dosbox dosbox = {DOSBOX_EXECUTABLE, DOSBOX_CONFIGURATION};

struct Build {
    const char* name;
    const char* folder;
};

const Build builds[] = {{"Os", DOS_PROGRAMS_DIR}, {"O2", DOS_O2_PROGRAMS_DIR}};

struct ScreenShape {
    int rows;
    int columns;
};

// Standard input redirected: the NUL device through the batch's <, or a
// file on C: through RUNINPUT, which records what the program left unread.
struct Input {
    std::optional<std::string> bytes;  // the file's; none for NUL
    std::string left;                  // of the file
};

// One program run inside a DOSBox batch, and what it must leave behind.
// The program always gets keys typed ahead, so it never waits for a person.
struct Case {
    std::string name;
    const Build* build;
    std::string machine;                    // DOSBox's machine= setting
    int program;                            // 1, 2 or 3
    std::vector<std::string> before;        // batch lines before the keys are typed
    std::string keys = "1E61";              // KEYSTUFF's arguments: scan code, character
    std::string shell_tail;                 // typed after the program's name in the batch
    std::optional<std::string> exact_tail;  // given through RUNTAIL instead
    std::optional<int> fill_byte;           // RUNTAIL fills free memory with it first
    bool record_memory = false;             // RUNTAIL records the MCB chain
    std::optional<ScreenShape> screen;      // dump the screen afterwards
    std::optional<Input> input;             // standard input, if not the console
    std::string stream;                     // the whole byte stream expected
    std::string keys_left;                  // KEYDRAIN's hex afterwards
    bool from_table = false;                // a row of the table of runs
};

// gtest shows a case by its name.
void PrintTo(const Case& run, std::ostream* out) { *out << run.name; }

struct TailCase {
    const char* name;
    std::string tail;
    std::string shown;
};

std::string letters(size_t count) {
    std::string text;
    for (size_t i = 0; i != count; ++i) text += char('A' + i % 26);
    return text;
}

// Typed in the batch: the shell builds the tail (with the blank after the
// name) and takes the redirection off it.
const TailCase shell_tails[] = {
    {"NoTail", "", ""},
    {"ShellTail", " /X", "/X"},
    {"ShellTailWithBlanksAndTabs", "  a\tb  /x", "a\tb  /x"},
};

// Given byte for byte through EXEC; beside the table of runs, a full tail
// led by blanks with no room for the carriage return.
const TailCase exact_tails[] = {
    {"Full127BytesAfterThreeBlanks", "   " + letters(124), letters(124)},
};

struct KeyCase {
    const char* name;
    const char* keys;
    const char* left;
};

const KeyCase typed_keys[] = {
    {"KeyLetter", "1E61", ""},
    {"KeyEnter", "1C0D", ""},
    {"KeyEscape", "011B", ""},
    {"KeyF1", "3B00", ""},
    {"KeyUp", "4800", ""},
    {"KeyCtrlC", "2E03", ""},
    {"TwoKeysLeaveOne", "1E61 3062", "62"},
};

struct ScreenCase {
    const char* name;
    const char* machine;
    const char* mode;  // VIDMODE's argument
    ScreenShape shape;
};

const ScreenCase screens[] = {
    {"ScreenVga80x25", "svga_s3", "25", {25, 80}}, {"ScreenVga80x43", "svga_s3", "43", {43, 80}},
    {"ScreenVga80x50", "svga_s3", "50", {50, 80}}, {"ScreenVga40x25", "svga_s3", "40", {25, 40}},
    {"ScreenEga80x43", "ega", "43", {43, 80}},     {"ScreenEga80x25", "ega", "25", {25, 80}},
    {"ScreenCga80x25", "cga", "25", {25, 80}},     {"ScreenCga40x25", "cga", "40", {25, 40}},
};

Case base_case(const std::string& name, const Build& build, int program) {
    Case run;
    run.name = std::string(build.name) + "_PROGRAM" + std::to_string(program) + "_" + name;
    run.build = &build;
    run.machine = "svga_s3";
    run.program = program;
    run.stream = whole_stream(program, "");
    return run;
}

std::vector<Case> cases_of(const Build& build, int program) {
    std::vector<Case> cases;
    for (const TailCase& tail : shell_tails) {
        Case run = base_case(tail.name, build, program);
        run.shell_tail = tail.tail;
        run.stream = whole_stream(program, tail.shown);
        cases.push_back(run);
    }
    for (const TailCase& tail : exact_tails) {
        Case run = base_case(tail.name, build, program);
        run.exact_tail = tail.tail;
        run.stream = whole_stream(program, tail.shown);
        cases.push_back(run);
    }
    for (const KeyCase& key : typed_keys) {
        Case run = base_case(key.name, build, program);
        run.keys = key.keys;
        run.keys_left = key.left;
        cases.push_back(run);
    }
    // Standard output is redirected, as in every case, so only the clearing
    // reaches the screen that SCRFILL covered.
    for (const ScreenCase& screen : screens) {
        Case run = base_case(screen.name, build, program);
        run.machine = screen.machine;
        run.before = {std::string("VIDMODE ") + screen.mode, "SCRFILL"};
        run.screen = screen.shape;
        cases.push_back(run);
    }
    Case waiting = base_case("MemoryWhileWaiting", build, program);
    waiting.exact_tail = " /X";
    waiting.stream = whole_stream(program, "/X");
    waiting.record_memory = true;
    cases.push_back(waiting);

    // Free memory full of FFh: the variables, the tail copy and the stack
    // start out as anything but zero.
    Case filled = base_case("MemoryFilledWithFFh", build, program);
    filled.before = {"VIDMODE 25", "SCRFILL"};
    filled.exact_tail = " A  B ";
    filled.stream = whole_stream(program, "A  B ");
    filled.fill_byte = 0xFF;
    filled.record_memory = true;
    filled.screen = ScreenShape{25, 80};
    cases.push_back(filled);
    return cases;
}

// A row of the table of runs on one build, as its test names it.
std::string table_case_name(const Build& build, const RunCase& row) {
    return std::string(build.name) + "_" + row.name;
}

// Why the row cannot run here, beyond what it says itself.
std::string why_not_runnable(const RunCase& row) {
    if (row.code_page != 0) return "a DOS command line is bytes, in no code page: the row needs not-on dos";
    if (row.input == RunInput::file && !row.tail.empty())
        return "RUNINPUT passes an empty tail: the row needs not-on dosbox";
    return "";
}

// The table's row as a case: the tail through RUNTAIL, cut as DOS cuts
// it, a file through RUNINPUT, NUL through the batch's <. Where standard
// input is not the keyboard, the key typed there must stay.
Case table_case(const Build& build, const RunCase& row) {
    Case run;
    run.name = table_case_name(build, row);
    run.build = &build;
    run.machine = "svga_s3";
    run.program = row.program;
    run.exact_tail = dos_tail(row);
    run.stream = row.stream;
    run.from_table = true;
    if (row.input == RunInput::keyboard) {
        run.keys = row.key == RunKey::f1 ? "3B00" : "1E61";
    } else {
        run.input = Input{row.input == RunInput::file ? std::optional(row.input_bytes) : std::nullopt,
                          row.input_left};
        run.keys_left = "61";
    }
    return run;
}

bool runs_here(const RunCase& row) {
    return row.fault.empty() && reason_not_on(row, "dosbox").empty() && why_not_runnable(row).empty();
}

const std::vector<Case>& all_cases() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> all;
        for (const Build& build : builds) {
            for (int program = 1; program <= 3; ++program)
                for (Case& run : cases_of(build, program)) all.push_back(run);
            for (const RunCase& row : table_of_runs())
                if (runs_here(row)) all.push_back(table_case(build, row));
        }
        return all;
    }();
    return cases;
}

// The files one case leaves on C:, by their extension.
struct CaseFiles {
    std::string why_not_run;  // what kept the batch from its end, if anything
    std::optional<std::string> stream, exit_code, keys_left, screen, memory, input_left;
};

// An 8.3 name's stem: a start never holds 1000 cases.
std::string file_stem(size_t index_in_job) {
    char stem[24];
    std::snprintf(stem, sizeof stem, "C%03zu", index_in_job);
    return stem;
}

fs::path program_file(const Build& build, int program) {
    return fs::path(build.folder) / ("PROGRAM" + std::to_string(program) + ".EXE");
}

// The batch lines of one case. EXITCODE runs right after the program, and
// KEYDRAIN last, so that no key is left for the next case.
std::vector<std::string> batch_lines(const Case& run, const std::string& stem) {
    std::vector<std::string> lines = run.before;
    lines.push_back("KEYSTUFF " + run.keys);
    const std::string program = "PROGRAM" + std::to_string(run.program);
    if (run.input && run.input->bytes) {
        lines.push_back("RUNINPUT " + stem + ".INP " + stem + ".LFT " + program + ".EXE > " + stem +
                        ".OUT");
    } else if (run.input && !run.exact_tail) {
        lines.push_back(program + " < NUL > " + stem + ".OUT");
    } else if (run.exact_tail) {
        std::string command = "RUNTAIL ";
        if (run.fill_byte) {
            char option[8];
            std::snprintf(option, sizeof option, "/F%02X ", *run.fill_byte);
            command += option;
        }
        command += program + ".EXE " + stem + ".TAI";
        if (run.record_memory) command += " " + stem + ".MEM";
        if (run.input) command += " < NUL";
        lines.push_back(command + " > " + stem + ".OUT");
    } else {
        lines.push_back(program + run.shell_tail + " > " + stem + ".OUT");
    }
    lines.push_back("EXITCODE > " + stem + ".EXI");
    if (run.screen) {
        lines.push_back("SCRDUMP > " + stem + ".SCR");
        lines.push_back("VIDMODE 25");
    }
    lines.push_back("KEYDRAIN > " + stem + ".KEY");
    return lines;
}

std::optional<std::string> file_of(const DosboxOutcome& outcome, const std::string& name) {
    const auto found = outcome.files.find(name);
    if (found == outcome.files.end()) return std::nullopt;
    return found->second;
}

// Tests that --gtest_filter leaves in, by their case's name.
std::set<std::string> selected_case_names() {
    std::set<std::string> names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s != unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t != suite.total_test_count(); ++t) {
            const ::testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string name = test.name();
            if (test.should_run()) names.insert(name.substr(name.find('/') + 1));
        }
    }
    return names;
}

// A start costs about 0.7 s, a case a few milliseconds: few starts, each
// with many cases.
constexpr size_t most_cases_per_start = 100;

struct Placement {
    size_t job;
    std::string stem;  // the case's file names on C:, less the extension
};

// One DOSBox start for the cases at `indices`, each with files of its own.
DosboxJob job_for(const std::vector<size_t>& indices, const std::string& machine,
                  const std::vector<fs::path>& copies,
                  std::vector<std::optional<Placement>>& placements, size_t job_number) {
    DosboxJob job{machine, copies, {}, {}, 30, {}};
    for (size_t n = 0; n != indices.size(); ++n) {
        const Case& run = all_cases()[indices[n]];
        const std::string stem = file_stem(n);
        if (run.exact_tail) job.files[stem + ".TAI"] = *run.exact_tail;
        if (run.input && run.input->bytes) job.files[stem + ".INP"] = *run.input->bytes;
        for (const std::string& line : batch_lines(run, stem)) job.batch.push_back(line);
        placements[indices[n]] = Placement{job_number, stem};
    }
    return job;
}

// The cases of one build share starts by machine, and by whether standard
// input is redirected: a program that waits for ever there must not take
// other cases down with it.
const std::pair<const char*, bool> start_groups[] = {
    {"svga_s3", false}, {"ega", false}, {"cga", false}, {"svga_s3", true}};

// Runs every selected case once: the cases of one start group share a few
// DOSBox starts of like size, and the starts run side by side.
std::vector<CaseFiles> run_all_cases() {
    const std::vector<Case>& cases = all_cases();
    const std::set<std::string> selected = selected_case_names();
    std::vector<CaseFiles> files(cases.size());
    std::vector<std::optional<Placement>> placements(cases.size());
    std::vector<DosboxJob> jobs;
    for (const Build& build : builds) {
        std::vector<fs::path> copies;
        std::string missing;
        for (int program = 1; program <= 3; ++program) {
            copies.push_back(program_file(build, program));
            if (!fs::exists(copies.back())) missing += " " + copies.back().string();
        }
        for (const fs::directory_entry& helper : fs::directory_iterator(DOS_HELPERS_DIR))
            if (helper.path().extension() == ".COM") copies.push_back(helper.path());

        for (const auto& [machine, redirected_input] : start_groups) {
            std::vector<size_t> group;
            for (size_t i = 0; i != cases.size(); ++i) {
                if (cases[i].build == &build && cases[i].machine == machine &&
                    cases[i].input.has_value() == redirected_input &&
                    selected.count(cases[i].name))
                    group.push_back(i);
            }
            if (!missing.empty()) {
                for (size_t i : group)
                    files[i].why_not_run =
                        "missing:" + missing +
                        " (build the dos and dos-O2 presets first: cmake --preset dos && "
                        "cmake --build --preset dos, and the same for dos-O2)";
                continue;
            }
            const size_t starts = (group.size() + most_cases_per_start - 1) / most_cases_per_start;
            for (size_t start = 0; start != starts; ++start) {
                const std::vector<size_t> part(group.begin() + start * group.size() / starts,
                                               group.begin() + (start + 1) * group.size() / starts);
                jobs.push_back(job_for(part, machine, copies, placements, jobs.size()));
            }
        }
    }

    const std::vector<DosboxOutcome> outcomes =
        run_dosbox_jobs(dosbox, jobs, std::max(2u, std::thread::hardware_concurrency()));
    for (size_t i = 0; i != cases.size(); ++i) {
        if (!placements[i]) continue;
        const DosboxOutcome& outcome = outcomes[placements[i]->job];
        const std::string& stem = placements[i]->stem;
        CaseFiles& mine = files[i];
        if (!outcome.finished)
            mine.why_not_run = "DOSBox stopped before the end of its batch:\n" + outcome.log;
        mine.stream = file_of(outcome, stem + ".OUT");
        mine.exit_code = file_of(outcome, stem + ".EXI");
        mine.keys_left = file_of(outcome, stem + ".KEY");
        mine.screen = file_of(outcome, stem + ".SCR");
        mine.memory = file_of(outcome, stem + ".MEM");
        mine.input_left = file_of(outcome, stem + ".LFT");
    }
    return files;
}

const CaseFiles& files_of(const std::string& name) {
    static std::once_flag once;
    static std::vector<CaseFiles> files;
    std::call_once(once, [] { files = run_all_cases(); });
    for (size_t i = 0; i != all_cases().size(); ++i)
        if (all_cases()[i].name == name) return files[i];
    throw std::logic_error("unknown case " + name);
}

const Case& case_named(const std::string& name) {
    for (const Case& run : all_cases())
        if (run.name == name) return run;
    throw std::logic_error("unknown case " + name);
}

// SCRDUMP's bytes: rows, columns, cursor row and column, then the cells.
::testing::AssertionResult blank_with_cursor_home(const std::string& dump, ScreenShape shape) {
    if (dump.size() < 4) return ::testing::AssertionFailure() << "no screen dump";
    const int rows = uint8_t(dump[0]), columns = uint8_t(dump[1]);
    const int cursor_row = uint8_t(dump[2]), cursor_column = uint8_t(dump[3]);
    if (rows != shape.rows || columns != shape.columns)
        return ::testing::AssertionFailure() << "the mode set was " << rows << "x" << columns
                                             << ", not " << shape.rows << "x" << shape.columns;
    if (dump.size() != 4 + size_t(rows) * columns * 2)
        return ::testing::AssertionFailure() << "a screen dump of " << dump.size() << " bytes";
    int others = 0, first = -1;
    for (int cell = 0; cell != rows * columns; ++cell) {
        if (dump[4 + 2 * cell] != ' ' || dump[5 + 2 * cell] != 0x07) {
            if (others++ == 0) first = cell;
        }
    }
    if (others != 0)
        return ::testing::AssertionFailure()
               << others << " cells are not a blank in 07h, the first at row " << first / columns
               << " column " << first % columns << ": '" << visible(dump.substr(4 + 2 * first, 2))
               << "'";
    if (cursor_row != 0 || cursor_column != 0)
        return ::testing::AssertionFailure()
               << "the cursor is at " << cursor_row << "," << cursor_column;
    return ::testing::AssertionSuccess();
}

struct MemoryBlock {
    uint16_t segment;  // of its MCB
    char type;         // M, or Z for the last
    uint16_t owner;    // 0: free
    uint16_t size;     // paragraphs
    uint32_t end() const { return uint32_t(segment) + 1 + size; }
};

struct MemoryRecord {
    uint16_t program_psp = 0;
    std::vector<MemoryBlock> before, waiting;
};

// RUNTAIL's record: two words, then two chains of a count byte and 32
// entries of 7 bytes.
std::optional<MemoryRecord> parse_memory_record(const std::string& bytes) {
    constexpr size_t chain_size = 1 + 32 * 7;
    if (bytes.size() != 4 + 2 * chain_size) return std::nullopt;
    MemoryRecord record;
    record.program_psp = word_at(bytes, 0);
    for (auto [chain, offset] :
         {std::pair{&record.before, size_t(4)}, {&record.waiting, 4 + chain_size}}) {
        const int count = uint8_t(bytes[offset]);
        for (int i = 0; i != count; ++i) {
            const size_t entry = offset + 1 + 7 * i;
            chain->push_back({word_at(bytes, entry), bytes[entry + 2], word_at(bytes, entry + 3),
                              word_at(bytes, entry + 5)});
        }
    }
    return record;
}

// The paragraphs from the start of the PSP to the top of the stack, from
// the MZ header: 10h for the PSP, then the initial SS (the data segment,
// relative to the load segment) and SP (the top of the stack in it).
uint16_t paragraphs_to_stack_top(const fs::path& executable) {
    const emulator::MzImage image = emulator::parse_mz(emulator::read_file_bytes(executable));
    if (!image.error.empty()) return 0;
    return uint16_t(0x10 + image.initial_ss + (image.initial_sp + 15) / 16);
}

std::string paragraphs(uint32_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "%Xh paragraphs", unsigned(count));
    return text;
}

// While the program waits, its block starts at its PSP and ends at the top
// of its stack; the block after it is free and reaches as far as the free
// memory the program was loaded into. Segments only relate blocks.
::testing::AssertionResult holds_only_its_block(const MemoryRecord& record,
                                                uint16_t expected_size) {
    const uint16_t psp = record.program_psp;
    if (psp == 0)
        return ::testing::AssertionFailure() << "the program never read a key through 06h";
    const std::vector<MemoryBlock>& waiting = record.waiting;
    size_t mine = 0;
    while (mine != waiting.size() && waiting[mine].segment + 1 != psp) ++mine;
    if (mine == waiting.size())
        return ::testing::AssertionFailure() << "no memory block starts at the PSP";
    if (waiting[mine].owner != psp)
        return ::testing::AssertionFailure() << "the block at the PSP is not the program's";
    if (waiting[mine].size != expected_size)
        return ::testing::AssertionFailure() << "the block holds " << paragraphs(waiting[mine].size)
                                             << ", not " << paragraphs(expected_size);
    if (mine + 1 == waiting.size() || waiting[mine + 1].owner != 0)
        return ::testing::AssertionFailure() << "the block after the program's is not free";

    const MemoryBlock* loaded_into = nullptr;
    for (const MemoryBlock& block : record.before)
        if (block.owner == 0 && block.segment < psp && psp < block.end()) loaded_into = &block;
    if (loaded_into == nullptr)
        return ::testing::AssertionFailure() << "the program was not loaded into free memory";
    if (waiting[mine + 1].end() != loaded_into->end())
        return ::testing::AssertionFailure()
               << "the free block after the program's ends "
               << paragraphs(loaded_into->end() - waiting[mine + 1].end())
               << " before the free memory it came from";
    return ::testing::AssertionSuccess();
}

// Everything a case must leave: the stream, exit code 0, the keys left,
// and where the case asks, the screen, the input left and the memory.
void expect_case(const Case& run) {
    const CaseFiles& files = files_of(run.name);
    // KEYDRAIN runs last in a case: its output shows that the case ended,
    // even where a later case kept DOSBox from ending its batch.
    ASSERT_TRUE(files.keys_left) << (files.why_not_run.empty() ? "the case left no output"
                                                               : files.why_not_run);
    ASSERT_TRUE(files.stream && files.exit_code) << "the case left no output";

    EXPECT_EQ(visible(*files.stream), visible(run.stream)) << "the byte stream";
    EXPECT_EQ(*files.exit_code, "00 00")
        << "exit code and termination type (INT 21h AH=4Dh: AL, AH)";
    EXPECT_EQ(*files.keys_left, run.keys_left) << "keys left afterwards, as hex bytes";
    if (run.screen) {
        ASSERT_TRUE(files.screen);
        EXPECT_TRUE(blank_with_cursor_home(*files.screen, *run.screen));
    }
    if (run.input && run.input->bytes) {
        ASSERT_TRUE(files.input_left) << "RUNINPUT wrote no record of the input left";
        EXPECT_EQ(visible(*files.input_left), visible(run.input->left))
            << "bytes left unread in standard input";
    }
    if (run.record_memory) {
        ASSERT_TRUE(files.memory) << "RUNTAIL wrote no memory record";
        const std::optional<MemoryRecord> record = parse_memory_record(*files.memory);
        ASSERT_TRUE(record) << "a memory record of " << files.memory->size() << " bytes";
        EXPECT_TRUE(holds_only_its_block(
            *record, paragraphs_to_stack_top(program_file(*run.build, run.program))));
    }
}

std::vector<Case> own_cases() {
    std::vector<Case> own;
    for (const Case& run : all_cases())
        if (!run.from_table) own.push_back(run);
    return own;
}

class DosboxRun : public ::testing::TestWithParam<Case> {};

TEST_P(DosboxRun, StreamExitCodeKeysScreenAndMemory) { expect_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Dosbox, DosboxRun, ::testing::ValuesIn(own_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

// The table of runs every build makes, on both builds.
struct TableRow {
    const Build* build;
    RunCase row;
};

void PrintTo(const TableRow& row, std::ostream* out) { *out << table_case_name(*row.build, row.row); }

std::vector<TableRow> table_rows() {
    std::vector<TableRow> rows;
    for (const Build& build : builds)
        for (const RunCase& row : table_of_runs()) rows.push_back({&build, row});
    return rows;
}

class TableOfRuns : public ::testing::TestWithParam<TableRow> {};

TEST_P(TableOfRuns, WritesTheStream) {
    const RunCase& row = GetParam().row;
    if (!row.fault.empty()) FAIL() << row.fault;
    if (const std::string why = reason_not_on(row, "dosbox"); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = why_not_runnable(row); !why.empty()) FAIL() << why;
    expect_case(case_named(table_case_name(*GetParam().build, row)));
}

INSTANTIATE_TEST_SUITE_P(Table, TableOfRuns, ::testing::ValuesIn(table_rows()),
                         [](const ::testing::TestParamInfo<TableRow>& info) {
                             return table_case_name(*info.param.build, info.param.row);
                         });

// A name one byte longer than a helper's 80-byte buffer holds with its 0:
// the helper says it failed and ends with FDh, and runs nothing.
struct OverlongName {
    const char* helper;
    std::string command;
};

const std::string overlong_name = std::string(76, 'N') + ".DAT";

const OverlongName overlong_names[] = {
    {"RUNTAIL", "RUNTAIL PROGRAM1.EXE T.DAT " + overlong_name},
    {"RUNINPUT", "RUNINPUT " + overlong_name + " L.DAT PROGRAM1.EXE"},
    {"PAGERUN", "PAGERUN PROGRAM1.EXE " + overlong_name},
};

void PrintTo(const OverlongName& name, std::ostream* out) { *out << name.command; }

class HelperGivenAnOverlongName : public ::testing::TestWithParam<OverlongName> {};

TEST_P(HelperGivenAnOverlongName, RefusesItAndRunsNothing) {
    DosboxJob job;
    job.machine = "svga_s3";
    job.copies = {fs::path(DOS_HELPERS_DIR) / (std::string(GetParam().helper) + ".COM"),
                  fs::path(DOS_HELPERS_DIR) / "EXITCODE.COM", fs::path(DOS_PROGRAMS_DIR) / "PROGRAM1.EXE"};
    job.files = {{"T.DAT", " X"}};
    job.batch = {GetParam().command + " > OUT.TXT", "EXITCODE > EXI.TXT"};
    // A helper that runs the program anyway waits for a key until DOSBox
    // is stopped.
    job.timeout_seconds = 15;
    const DosboxOutcome outcome = run_dosbox(dosbox, job);
    ASSERT_TRUE(outcome.finished) << outcome.log;
    EXPECT_EQ(outcome.files.at("OUT.TXT"), std::string(GetParam().helper) + " FAILED\r\n");
    EXPECT_EQ(outcome.files.at("EXI.TXT"), "FD 00");
}

INSTANTIATE_TEST_SUITE_P(Helpers, HelperGivenAnOverlongName, ::testing::ValuesIn(overlong_names),
                         [](const auto& info) { return std::string(info.param.helper); });

}  // namespace
