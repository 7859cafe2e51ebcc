// The host's program segment prefix: 256 bytes that stand in for the one
// DOS builds for a program, holding the command tail.
#pragma once

#include <stdint.h>

constexpr unsigned psp_size = 256;

extern uint8_t host_psp[psp_size];

// Stores the arguments as a DOS shell stores a command tail: at 80h the
// length, from 81h a blank and the arguments joined by single blanks, cut
// at 127 bytes, then 0Dh where the PSP still has room. Bytes pass unchanged.
void store_command_tail(uint8_t (&psp)[psp_size], int argument_count, const char* const* arguments);

// The same from main's argc and argv: the arguments after the program's
// name. An exec may pass an empty argv, without even the name (argc 0).
void store_command_line(uint8_t (&psp)[psp_size], int argc, const char* const* argv);
