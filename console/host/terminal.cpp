// Raw mode for the run, kept through job control, and the signals that end it.
#include "console/host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int standard_input = 0;

// Every signal whose default action ends the process, but SIGKILL, which
// cannot be caught, and SIGPIPE, which main ignores; the real-time signals
// end it too.
constexpr int ending_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,
    SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS,
};

// Every stop that can be caught. The terminal sends SIGTTIN and SIGTTOU to
// a background job that reads it or changes its modes, but anyone may send
// them, to a job in the foreground too.
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

termios modes_found;
termios modes_for_run;
// Set from start to end, through stops: the run wants raw mode whenever it
// has the terminal.
volatile sig_atomic_t raw_wanted;
// Counts the continues the handler has seen, so that a stop that never
// happened (in an orphaned process group) is told from one that did.
volatile sig_atomic_t continues;
bool stdin_is_terminal;
int tty = -1;

// What DOS direct console input sees: every byte as typed, nothing echoed,
// no signal keys (Ctrl-C is 03h, Ctrl-Z 1Ah), no line editing, no CR/NL
// translation either way, no XON/XOFF flow control.
termios raw_modes(termios modes) {
    modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    modes.c_oflag &= ~OPOST;
    modes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// A background job's terminal belongs to the shell, which keeps its own
// modes on it. A terminal that is not the controlling one has no jobs.
bool owns_terminal() {
    const pid_t foreground = tcgetpgrp(standard_input);
    return foreground < 0 || foreground == getpgrp();
}

// Called with every signal blocked: no handler comes between the question
// and the change, and the terminal passing to another job in the meantime
// cannot stop the process. The question, not SIGTTOU, keeps a background
// job off the shell's modes, since a caller may have SIGTTOU ignored, and
// then the terminal lets a background job change them. TCSANOW, here and
// for raw mode: keys typed ahead stay in the queue.
void set_modes(const termios& modes) {
    if (raw_wanted && owns_terminal()) tcsetattr(standard_input, TCSANOW, &modes);
}

void set_modes_for_run() {
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    set_modes(modes_for_run);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void set_disposition(int signal_number, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    // Every other signal waits while a handler runs: a second ending signal
    // cannot cut the restoring short, and the continue's handler runs only
    // once a stop is over.
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

void unblock(int signal_number) {
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

// The signal is delivered again with its default action once unblocked,
// so the process ends, or stops, the way the sender meant.
void act_by_default(int signal_number) {
    set_disposition(signal_number, SIG_DFL);
    raise(signal_number);
    unblock(signal_number);
}

[[noreturn]] void end_by_signal(int signal_number) {
    set_modes(modes_found);
    act_by_default(signal_number);
    _exit(128 + signal_number);
}

void stop_by_signal(int signal_number) {
    set_modes(modes_found);
    act_by_default(signal_number);
    // Continued, or never stopped, as in an orphaned process group.
    set_disposition(signal_number, stop_by_signal);
    set_modes(modes_for_run);
}

// Also after a stop that could not be caught (SIGSTOP), over whatever modes
// a shell set meanwhile. Nothing is drawn again: the screen is as the run
// left it.
void continue_run(int) {
    ++continues;
    set_modes(modes_for_run);
}

// A signal the caller chose to ignore (as for a background job, or under
// nohup) stays ignored.
void catch_unless_ignored(int signal_number, void (*handler)(int)) {
    struct sigaction found;
    if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) return;
    set_disposition(signal_number, handler);
}

void catch_signals() {
    for (const int signal_number : ending_signals) catch_unless_ignored(signal_number, end_by_signal);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        catch_unless_ignored(signal_number, end_by_signal);
    }
    for (const int signal_number : stopping_signals) catch_unless_ignored(signal_number, stop_by_signal);
    catch_unless_ignored(SIGCONT, continue_run);
}

// Whether signal_number stops the process through stop_by_signal: neither
// ignored nor blocked by the caller, which the terminal asks too before it
// stops a background job.
bool stops_by(int signal_number) {
    struct sigaction action;
    sigset_t blocked;
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler != stop_by_signal) return false;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    return sigismember(&blocked, signal_number) == 0;
}

// Started in the background, the process stops as the terminal stops a
// background job that sets its modes (SIGTTOU), or, with that one ignored,
// one that reads it (SIGTTIN): its whole process group, until the job is
// brought to the foreground; sent on in the background, it stops again. A
// group the signal cannot stop, an orphaned one, goes on at once, and never
// gets raw mode while it is in the background.
void wait_for_foreground() {
    while (!owns_terminal()) {
        const int stop_signal = stops_by(SIGTTOU) ? SIGTTOU : stops_by(SIGTTIN) ? SIGTTIN : 0;
        if (stop_signal == 0) return;
        const sig_atomic_t continues_before = continues;
        kill(0, stop_signal);
        if (continues == continues_before) return;
    }
}

// A terminal that cannot take escape sequences, as an editor's shell buffer.
bool terminal_can_draw() {
    const char* term = getenv("TERM");
    return term != nullptr && *term != '\0' && strcmp(term, "dumb") != 0;
}

// A descriptor above 2, so that a closed standard handle stays closed
// rather than becoming the terminal.
int open_controlling_terminal() {
    const int opened = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (opened < 0 || opened > 2) return opened;
    const int moved = fcntl(opened, F_DUPFD_CLOEXEC, 3);
    close(opened);
    return moved;
}

}  // namespace

void prepare_terminal() {
    if (terminal_can_draw()) tty = open_controlling_terminal();
    if (tcgetattr(standard_input, &modes_found) != 0) return;
    stdin_is_terminal = true;
    modes_for_run = raw_modes(modes_found);
    catch_signals();
    // Set first, so that a signal from here on restores.
    raw_wanted = 1;
    wait_for_foreground();
    set_modes_for_run();
}

void restore_terminal() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    set_modes(modes_found);
    raw_wanted = 0;
}

bool input_is_terminal() { return stdin_is_terminal; }

bool input_is_utf8() { return stdin_is_terminal && (modes_found.c_iflag & IUTF8) != 0; }

int controlling_terminal() { return tty; }
