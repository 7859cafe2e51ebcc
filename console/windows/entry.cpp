// Where Windows enters the program, in place of a C runtime's start-up:
// the command line goes into the PSP and the console is prepared before
// start_up takes over.
#include "console/console.h"
#include "console/windows/windows_console.h"

extern "C" [[noreturn]] void program_entry() {
    store_command_line();
    prepare_console();
    start_up();
}
