// The table of runs that every build's suite makes, read from
// tests/cases/runs.txt (whose opening comment gives the format): a command
// line, what standard input is, the key typed, the byte stream the run
// must write, and where it matters the code page of both. Each suite maps a
// row onto its own build's way of passing the tail, the input and the key.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

enum class RunInput { keyboard, nul, file };
enum class RunKey { none, letter_a, f1 };

struct RunCase {
    std::string name;
    int program = 1;
    // The bytes after the program's name as a caller writes them, the
    // separating blank included, before any cut. Under a code page, UTF-8
    // text: the characters the caller writes.
    std::string tail;
    // The code page the command line is given in and the stream is written
    // in; 0 where the tail is bytes, passed as they are.
    int code_page = 0;
    RunInput input = RunInput::keyboard;
    std::string input_bytes;  // the file's, for RunInput::file
    std::string input_left;   // what the run leaves unread of the file
    RunKey key = RunKey::none;
    std::string stream;
    std::map<std::string, std::string> not_on;  // build to why it cannot have this row
    // Why the row could not be read, with its line; empty for a good row.
    std::string fault;
};

// The rows of the file, in its order. A line that cannot be read becomes a
// row whose fault says why, so that its test fails instead of the suite.
std::vector<RunCase> read_run_cases(const std::filesystem::path& path);

// The rows of tests/cases/runs.txt.
std::vector<RunCase> table_of_runs();

// Why the build cannot have the row: host, windows, emulator or dosbox
// (a row's "dos" stands for the last two). Empty when it can.
std::string reason_not_on(const RunCase& row, const std::string& build);

// The tail as DOS stores it in the PSP: at most 127 bytes, the blank after
// the program's name counted.
std::string dos_tail(const RunCase& row);

// The program's name: PROGRAM1, PROGRAM2 or PROGRAM3.
std::string command_name(const RunCase& row);

inline void PrintTo(const RunCase& row, std::ostream* out) { *out << row.name; }
