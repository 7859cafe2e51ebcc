// The host's stand-in for DOS loading a program: the command line goes
// into the PSP and the terminal is prepared before start_up takes over.
#include <signal.h>

#include "console/console.h"
#include "console/host/command_line.h"
#include "console/host/terminal.h"
#include "console/hosted/psp.h"

int main(int argc, char** argv) {
    store_command_line(hosted_psp, argc, argv);
    // A closed pipe is then a failed write, as DOS reports one, not the end.
    signal(SIGPIPE, SIG_IGN);
    prepare_terminal();
    start_up();
}
