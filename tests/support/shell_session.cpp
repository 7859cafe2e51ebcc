/*
 * Starts a shell on a pseudo-terminal of 25 rows by 80 columns and talks to it through the master
 * side. What the terminal shows gathers in output_, which grows only while one of the waiting or
 * reading methods runs, and waits search it from a position the caller gives. The constructor
 * returns only after the first prompt, so a session is ready for typing; the destructor hangs up
 * and reaps the shell. The process checks at the end poll /proc, since a job is the shell's child
 * and the test cannot wait for it.
 */
#include "support/shell_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/commands.h"
#include "support/terminal_run.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto longest_wait = std::chrono::seconds(10);

}  // namespace

ShellSession::ShellSession(const std::vector<std::string>& shell, const std::string& programs_folder) {
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    std::vector<std::string> words = shell;
    const std::vector<char*> argv = null_terminated(words);
    const std::string path = programs_folder + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    shell_ = forkpty(&master_, nullptr, nullptr, &size);
    if (shell_ < 0) throw std::runtime_error("forkpty failed");
    if (shell_ == 0) {
        // Ignored signals and the blocked mask survive exec, so both are reset here; otherwise the
        // shell and its jobs would inherit whatever the test was started with.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setenv("PATH", path.c_str(), 1);
        setenv("PS1", prompt_marker, 1);
        setenv("TERM", "xterm", 1);
        setenv("HISTFILE", "/dev/null", 1);
        // ENV can name a startup file for an interactive shell, which could replace the prompt the
        // session waits for.
        unsetenv("ENV");
        for (int descriptor = 3; descriptor < 64; ++descriptor) close(descriptor);
        execvp(argv[0], argv.data());
        // Leaves without running the test's exit handlers or flushing its copied stream buffers a
        // second time.
        _exit(127);
    }
    // read_terminal_into reads until nothing is left, which would block on a blocking descriptor.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    if (!wait_for_prompt(0)) throw std::runtime_error("the shell did not prompt");
}

ShellSession::~ShellSession() {
    // A hang-up ends the shell and, through it, its jobs.
    close(master_);
    const auto deadline = Clock::now() + longest_wait;
    // waitpid gives 0 while the shell still runs; once it gives the pid, the shell is reaped as
    // well.
    while (waitpid(shell_, nullptr, WNOHANG) != shell_) {
        if (Clock::now() > deadline) {
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ShellSession::type(const std::string& keys) { type_on_terminal(master_, keys); }

void ShellSession::read_terminal(int wait_ms) { read_terminal_into(master_, wait_ms, output_); }

bool ShellSession::wait_for(const std::string& text, size_t from) {
    const auto deadline = Clock::now() + longest_wait;
    // Text before from does not count, so passing the output's size before a command skips the
    // earlier prompts.
    while (output_.size() < from || output_.find(text, from) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        read_terminal(10);
    }
    return true;
}

void ShellSession::read_for(int wait_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
    while (Clock::now() < deadline) read_terminal(5);
}

pid_t ShellSession::foreground_group() const { return tcgetpgrp(master_); }

std::string ShellSession::modes() const {
    termios modes;
    tcgetattr(master_, &modes);
    std::ostringstream text;
    text << std::hex << "iflag " << modes.c_iflag << " oflag " << modes.c_oflag << " lflag " << modes.c_lflag;
    return text.str();
}

namespace {

// The state letter of /proc/PID/stat, or '\0' once the process is gone.
char process_state(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string pid, name, state;
    if (!(stat >> pid >> name >> state)) return '\0';
    return state[0];
}

// True once wanted(state) holds within a few seconds.
template <typename Wanted>
bool state_comes(pid_t process, Wanted wanted) {
    const auto deadline = Clock::now() + longest_wait;
    while (Clock::now() < deadline) {
        if (wanted(process_state(process))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

bool process_ends(pid_t process) {
    // A zombie counts as ended, because the shell may not have collected its job yet.
    return state_comes(process, [](char state) { return state == '\0' || state == 'Z'; });
}

bool process_stops(pid_t process) {
    return state_comes(process, [](char state) { return state == 'T'; });
}
