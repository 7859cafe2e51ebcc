// One run of a program as a user's terminal starts it: on a pseudo-terminal
// that is its controlling terminal, with the test holding both ends.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

enum class Output { terminal, file, closed, full_device, closed_pipe };
// pipe_write_end: the write end of a pipe whose read end the test holds,
// so that nothing can ever be read from it.
enum class Input { terminal, file, empty_device, closed, finished_pipe, pipe_write_end };

struct Launch {
    std::string program_file;  // the program's path
    std::vector<std::string> arguments;
    Output output = Output::terminal;
    Input input = Input::terminal;
    std::string input_bytes;  // the file's contents for Input::file
    bool controlling_terminal = true;
    unsigned short rows = 25;
    unsigned short columns = 80;
    // Keys in the terminal's queue before the program starts. The terminal
    // then starts without echo, so that they are not echoed on arrival.
    std::string typed_ahead;
    // The terminal takes input as UTF-8 (IUTF8), as terminal emulators set it.
    bool utf8 = true;
    // TERM as the program sees it; nullptr leaves it unset.
    const char* term = "xterm";
    // Signals the program starts with ignored; all others have their default.
    std::vector<int> ignored_signals;
    // Starts the program with an empty argv, so that main sees argc 0.
    bool empty_argv = false;
};

class TerminalRun {
  public:
    explicit TerminalRun(const Launch& launch);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    void type(const std::string& keys);
    void send(int signal_number);
    // Reads the terminal until text has appeared on it; false if it has
    // not within a few seconds.
    bool wait_for_terminal(const std::string& text);
    // Waits until the output file holds text.
    bool wait_for_file(const std::string& text);
    // Waits until the program has stopped; false if it does not within a
    // few seconds.
    bool wait_until_stopped();
    // Sets the terminal's modes back to those before the run, as a shell
    // does when a job stops.
    void put_modes_before_back();
    // True if the program is still running after a short while.
    bool still_waiting();
    // Waits for the end (killing a run that hangs) and collects what the
    // terminal received. "exit N", "signal N" or "hung".
    std::string finish();

    const std::string& terminal_output() const { return terminal_output_; }
    std::string output_file() const;
    // What is left in the terminal's input queue after the run.
    std::string unread_input();
    // Where the input file's offset stands after the run.
    off_t input_file_offset() const;
    // The terminal's modes before the run and now, as text to compare.
    const std::string& modes_before() const { return modes_before_; }
    std::string modes_now() const;

  private:
    void read_terminal(int wait_ms);

    int master_ = -1;
    int slave_ = -1;
    int input_file_ = -1;
    int held_pipe_end_ = -1;
    pid_t child_ = -1;
    std::string output_path_;
    termios modes_at_start_ = {};
    std::string modes_before_;
    std::string terminal_output_;
};

// Writes keys to a pseudo-terminal's master side, as typed; throws if the
// terminal takes fewer.
void type_on_terminal(int master, const std::string& keys);
// Appends to output whatever the terminal shows within wait_ms.
void read_terminal_into(int master, int wait_ms, std::string& output);
