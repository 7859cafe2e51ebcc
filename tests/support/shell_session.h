// An interactive shell with job control on a pseudo-terminal, as a user
// has it: the test types command lines and reads what the terminal shows.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class ShellSession {
  public:
    // shell is the command line of the shell, which prompts with
    // prompt_marker and finds the programs in programs_folder, first on
    // its PATH.
    ShellSession(const std::vector<std::string>& shell, const std::string& programs_folder);
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    static constexpr const char* prompt_marker = "<shell>";

    void type(const std::string& keys);
    // Types line and Enter at the prompt.
    void enter(const std::string& line) { type(line + "\n"); }
    // Reads until text appears at or after from in the output; false if it
    // does not within a few seconds.
    bool wait_for(const std::string& text, size_t from);
    // Reads until the shell prompts at or after from.
    bool wait_for_prompt(size_t from) { return wait_for(prompt_marker, from); }
    // Reads whatever arrives within wait_ms.
    void read_for(int wait_ms);
    const std::string& output() const { return output_; }

    // The terminal's foreground process group: a one-process job's pid.
    pid_t foreground_group() const;
    // The terminal's modes, as text to compare.
    std::string modes() const;

  private:
    void read_terminal(int wait_ms);

    int master_ = -1;
    pid_t shell_ = -1;
    std::string output_;
};

// True once process is gone or has ended (a zombie); false if it is
// still there after a few seconds.
bool process_ends(pid_t process);
// True once process has stopped; false if it is still running after a few
// seconds.
bool process_stops(pid_t process);
