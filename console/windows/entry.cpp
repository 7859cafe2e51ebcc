// Where Windows enters the program, in place of a C runtime's start-up:
// the command line goes into the PSP and the console is prepared before
// start_up takes over.
#include "console/console.h"
#include "console/hosted/psp.h"
#include "console/windows/command_line.h"
#include "console/windows/console.h"

extern "C" [[noreturn]] void program_entry() {
    store_command_line(hosted_psp);
    prepare_console();
    start_up();
}
