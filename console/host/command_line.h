// The host's command line as a DOS shell would have stored it: the
// arguments after the program's name, each after a blank.
#pragma once

#include "console/psp_layout.h"

// From main's argc and argv: the arguments after the program's name,
// joined by single blanks after a leading one, as the tail that DOS
// stores (store_dos_tail). An exec may pass an empty argv, without even
// the name (argc 0): the tail is empty then.
void store_command_line(uint8_t (&psp)[psp_size], int argc, const char* const* argv);
