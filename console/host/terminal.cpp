// Raw mode for the run and the signals that end it.
#include "console/host/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int standard_input = 0;
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

termios modes_found;
volatile sig_atomic_t modes_changed;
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

[[noreturn]] void end_by_signal(int signal_number) {
    restore_terminal();
    // The handler was reset to the default on entry and does not block its
    // own signal, so this ends the process the way the sender meant.
    raise(signal_number);
    _exit(128 + signal_number);
}

void catch_ending_signals() {
    struct sigaction ending = {};
    ending.sa_handler = end_by_signal;
    ending.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal_number : ending_signals) {
        struct sigaction found;
        // A signal the caller chose to ignore (as for a background job) stays ignored.
        if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
        // The others wait, so one restoring is not cut short by another.
        sigemptyset(&ending.sa_mask);
        for (const int other : ending_signals) {
            if (other != signal_number) sigaddset(&ending.sa_mask, other);
        }
        sigaction(signal_number, &ending, nullptr);
    }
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
    tty = open_controlling_terminal();
    if (tcgetattr(standard_input, &modes_found) != 0) return;
    stdin_is_terminal = true;
    catch_ending_signals();
    // TCSANOW, here and when restoring: keys typed ahead stay in the queue.
    const termios raw = raw_modes(modes_found);
    modes_changed = 1;
    tcsetattr(standard_input, TCSANOW, &raw);
}

void restore_terminal() {
    if (modes_changed) tcsetattr(standard_input, TCSANOW, &modes_found);
}

bool input_is_terminal() { return stdin_is_terminal; }

int controlling_terminal() { return tty; }
