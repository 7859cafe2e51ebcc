/*
 * Starts a program in a forked child with descriptors 0, 1 and 2 wired as a Launch asks, while the
 * test keeps both ends of the pseudo-terminal. The constructor sets the terminal's modes, opens
 * files and pipes and builds argv and envp before the fork, which leaves the child only system
 * calls to make. What reaches the terminal collects in terminal_output_ whenever read_terminal()
 * runs, and the waiting methods search it there. finish() reaps the child and clears child_, so
 * the destructor kills only a run that was not finished.
 */
#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/commands.h"
#include "support/files.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto longest_wait = std::chrono::seconds(10);
// Time given to a program that would wrongly end, before still_waiting() looks.
constexpr auto settle_time = std::chrono::milliseconds(50);
// Written to the terminal by the test after a run: once it has come back
// out, everything the run wrote before it has been read.
constexpr char end_marker[] = "<end of run>";

std::string describe(const termios& modes) {
    std::ostringstream text;
    text << std::hex << "iflag " << modes.c_iflag << " oflag " << modes.c_oflag << " cflag "
         << modes.c_cflag << " lflag " << modes.c_lflag << " cc";
    // cc_t is a character type: without the cast, the value 3 would go out as a control byte
    // instead of "3".
    for (const cc_t c : modes.c_cc) text << ' ' << unsigned(c);
    text << " speeds " << cfgetispeed(&modes) << ' ' << cfgetospeed(&modes);
    return text.str();
}

// Keeps the test's own descriptors clear of 0, 1 and 2, which the child
// sets up, even when the test itself was started without them.
int above_standard(int descriptor) {
    // A failed or unused descriptor, -1, passes through unchanged. Otherwise F_DUPFD takes the
    // lowest free number from 3 up.
    if (descriptor < 0 || descriptor > 2) return descriptor;
    const int moved = fcntl(descriptor, F_DUPFD, 3);
    close(descriptor);
    return moved;
}

void move_descriptor(int from, int to) {
    // open() may already have returned the wanted number; closing from would then close the very
    // descriptor just set up.
    if (from != to) {
        dup2(from, to);
        close(from);
    }
}

// The test's environment with TERM set to term, or without TERM.
std::vector<std::string> environment_with_term(const char* term) {
    // Any inherited TERM goes first, so the program never finds two entries for it.
    std::vector<std::string> variables =
        environment_without([](std::string_view name) { return name == "TERM"; });
    if (term != nullptr) variables.push_back(std::string("TERM=") + term);
    return variables;
}

// In the child, before exec: only plain system calls from here on.
[[noreturn]] void start_program(const Launch& launch, int slave, int input_file, int pipe_end,
                                const std::string& output_path, const std::vector<char*>& argv,
                                const std::vector<char*>& envp) {
    // TIOCSCTTY needs a session leader without a terminal. The new session also cuts the child off
    // from the test's own terminal when the launch asks for none.
    setsid();
    if (launch.controlling_terminal) ioctl(slave, TIOCSCTTY, 0);
    switch (launch.input) {
    case Input::terminal: dup2(slave, 0); break;
    case Input::file: dup2(input_file, 0); break;
    case Input::empty_device: move_descriptor(open("/dev/null", O_RDONLY), 0); break;
    case Input::closed: close(0); break;
    case Input::finished_pipe: dup2(pipe_end, 0); break;
    case Input::pipe_write_end: dup2(pipe_end, 0); break;
    }
    // Input comes first, and its choice survives this step: with Input::closed, open() here may
    // return 0, and move_descriptor() then moves it to 1 and closes 0 again.
    switch (launch.output) {
    case Output::terminal: dup2(slave, 1); break;
    case Output::file: move_descriptor(open(output_path.c_str(), O_WRONLY | O_TRUNC), 1); break;
    case Output::closed: close(1); break;
    case Output::full_device: move_descriptor(open("/dev/full", O_WRONLY), 1); break;
    case Output::closed_pipe: dup2(pipe_end, 1); break;
    }
    if (launch.controlling_terminal) {
        dup2(slave, 2);
    } else {
        move_descriptor(open("/dev/null", O_WRONLY), 2);
    }
    // Drops the sources dup2 left open and the child's copies of the test's ends.
    for (int descriptor = 3; descriptor < 64; ++descriptor) close(descriptor);
    // As a shell starts a job in the foreground, whatever the test's own
    // start left ignored or blocked.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
    // After the loop, which would undo it. An ignored signal stays ignored across exec.
    for (const int signal_number : launch.ignored_signals) signal(signal_number, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // SIGQUIT's default action would leave a core file.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    char* no_arguments[] = {nullptr};
    // The path is passed apart from the argument list, so an empty argv still starts the same
    // file.
    execve(argv[0], launch.empty_argv ? no_arguments : argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test. finish() reports a
    // failed exec as "exit 127".
    _exit(127);
}

}  // namespace

TerminalRun::TerminalRun(const Launch& launch) {
    winsize size = {};
    size.ws_row = launch.rows;
    size.ws_col = launch.columns;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    master_ = above_standard(master_);
    slave_ = above_standard(slave_);
    // Lets read_terminal_into() drain the master until nothing is left, without blocking.
    fcntl(master_, F_SETFL, O_NONBLOCK);
    if (!launch.typed_ahead.empty()) {
        termios modes;
        tcgetattr(slave_, &modes);
        modes.c_lflag &= ~ECHO;
        tcsetattr(slave_, TCSANOW, &modes);
        type(launch.typed_ahead);
    }
    termios modes;
    // Reads the modes afresh, so echo turned off for typed-ahead keys stays off and is part of
    // modes_before_.
    tcgetattr(slave_, &modes);
    if (launch.utf8) {
        modes.c_iflag |= IUTF8;
    } else {
        modes.c_iflag &= ~IUTF8;
    }
    // TCSANOW leaves the input queue alone; TCSAFLUSH would discard the typed-ahead keys.
    tcsetattr(slave_, TCSANOW, &modes);
    modes_at_start_ = modes;
    modes_before_ = describe(modes);

    if (launch.input == Input::file) {
        const std::string path = make_temporary_file("terminal-run", launch.input_bytes);
        input_file_ = above_standard(open(path.c_str(), O_RDONLY));
        // The open descriptor keeps the file alive, so there is no name left to clean up. The
        // output file keeps its name, because the child and output_file() open it by path.
        unlink(path.c_str());
    }
    if (launch.output == Output::file) output_path_ = make_temporary_file("terminal-run", "");
    // A pipe whose other end is closed before the program starts, or held
    // by the test for a write end as input.
    int pipe_ends[2] = {-1, -1};
    // There is one pipe for both directions, so a launch should ask for it on one side only. With
    // its write end closed, the program reads end of file at once; with its read end closed, its
    // writes fail.
    if (launch.input == Input::finished_pipe || launch.input == Input::pipe_write_end ||
        launch.output == Output::closed_pipe) {
        if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
        const bool program_reads = launch.input == Input::finished_pipe;
        if (launch.input == Input::pipe_write_end) held_pipe_end_ = above_standard(pipe_ends[0]);
        else close(pipe_ends[program_reads ? 1 : 0]);
    }
    const int pipe_end =
        above_standard(launch.input == Input::finished_pipe ? pipe_ends[0] : pipe_ends[1]);

    // Allocated before the fork: a lock another thread holds at that moment could stay held for
    // good in the child.
    std::vector<std::string> words = {launch.program_file};
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    const std::vector<char*> argv = null_terminated(words);
    std::vector<std::string> variables = environment_with_term(launch.term);
    const std::vector<char*> envp = null_terminated(variables);

    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) start_program(launch, slave_, input_file_, pipe_end, output_path_, argv, envp);
    // The program alone now holds this end. The slave stays open here, so the terminal's modes and
    // unread input outlast the program.
    if (pipe_end >= 0) close(pipe_end);
}

TerminalRun::~TerminalRun() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    if (!output_path_.empty()) unlink(output_path_.c_str());
    for (const int descriptor : {master_, slave_, input_file_, held_pipe_end_}) {
        if (descriptor >= 0) close(descriptor);
    }
}

void type_on_terminal(int master, const std::string& keys) {
    if (write(master, keys.data(), keys.size()) != ssize_t(keys.size())) {
        throw std::runtime_error("cannot type on the terminal");
    }
}

void read_terminal_into(int master, int wait_ms, std::string& output) {
    pollfd terminal = {master, POLLIN, 0};
    // Waits only for the first bytes; the loop then takes all that is there. The master must be
    // non-blocking, or the last read would hang.
    if (poll(&terminal, 1, wait_ms) <= 0) return;
    char buffer[4096];
    ssize_t count;
    while ((count = read(master, buffer, sizeof buffer)) > 0) output.append(buffer, size_t(count));
}

void TerminalRun::type(const std::string& keys) { type_on_terminal(master_, keys); }

void TerminalRun::send(int signal_number) { kill(child_, signal_number); }

void TerminalRun::read_terminal(int wait_ms) { read_terminal_into(master_, wait_ms, terminal_output_); }

bool TerminalRun::wait_for_terminal(const std::string& text) {
    const auto deadline = Clock::now() + longest_wait;
    // Searches everything since the start, so text split between two reads is found, and text
    // shown before the call counts at once.
    while (terminal_output_.find(text) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        read_terminal(10);
    }
    return true;
}

bool TerminalRun::wait_for_file(const std::string& text) {
    const auto deadline = Clock::now() + longest_wait;
    // The file is read anew each time. The terminal is not read meanwhile, so output sent there
    // waits for a later read.
    while (output_file().find(text) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool TerminalRun::wait_until_stopped() {
    const auto deadline = Clock::now() + longest_wait;
    int status = 0;
    // WUNTRACED makes waitpid report stops, each of them once, so a second call waits for a new
    // stop.
    while (waitpid(child_, &status, WNOHANG | WUNTRACED) != child_ || !WIFSTOPPED(status)) {
        if (Clock::now() > deadline) return false;
        read_terminal(5);
    }
    return true;
}

void TerminalRun::put_modes_before_back() { tcsetattr(slave_, TCSANOW, &modes_at_start_); }

bool TerminalRun::still_waiting() {
    std::this_thread::sleep_for(settle_time);
    // 0 means the child has no end to report; a stopped program counts as still running.
    return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0;
}

std::string TerminalRun::finish() {
    int status = 0;
    const auto deadline = Clock::now() + longest_wait;
    std::string ending;
    while (ending.empty()) {
        // Reading while waiting matters: a program blocked on a full terminal would never get to
        // its end.
        read_terminal(5);
        if (waitpid(child_, &status, WNOHANG) == child_) {
            ending = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status));
        } else if (Clock::now() > deadline) {
            // SIGKILL also ends a stopped program, which the waitpid above does not report and
            // which therefore counts as hung.
            kill(child_, SIGKILL);
            waitpid(child_, &status, 0);
            ending = "hung";
        }
    }
    // The pid is reaped and may be reused, so the destructor must not signal it.
    child_ = -1;
    // The run is over, so nothing else shares the terminal's blocking mode;
    // a terminal left with its output stopped must not stop the test.
    fcntl(slave_, F_SETFL, O_NONBLOCK);
    // The size less one leaves out the terminating null: 12 of 13 bytes. If the marker cannot be
    // written or does not come back, the output collected so far stands.
    if (write(slave_, end_marker, sizeof end_marker - 1) == ssize_t(sizeof end_marker - 1) &&
        wait_for_terminal(end_marker)) {
        terminal_output_.erase(terminal_output_.rfind(end_marker));
    }
    return ending;
}

std::string TerminalRun::output_file() const { return read_file(output_path_); }

std::string TerminalRun::unread_input() {
    termios modes;
    tcgetattr(slave_, &modes);
    // In canonical mode read() gives only finished lines, so keys typed without Enter would stay
    // hidden. With VMIN and VTIME 0 an empty queue returns 0 at once. The modes stay changed and
    // the keys are consumed, so call modes_now() before this.
    modes.c_lflag &= ~ICANON;
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &modes);
    std::string unread;
    char buffer[256];
    ssize_t count;
    while ((count = read(slave_, buffer, sizeof buffer)) > 0) unread.append(buffer, size_t(count));
    return unread;
}

// The child's descriptor 0 shares this open file's offset, so it shows how far the program read: 1
// after one byte. Without an input file the result is -1.
off_t TerminalRun::input_file_offset() const { return lseek(input_file_, 0, SEEK_CUR); }

std::string TerminalRun::modes_now() const {
    termios modes;
    tcgetattr(slave_, &modes);
    return describe(modes);
}
