// The program segment prefix of a hosted run: 256 bytes that stand in for
// the one DOS builds for a program, and how DOS stores a command tail in it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/psp_layout.h"

// The run's PSP, which the layer's entry fills before start_up.
extern uint8_t hosted_psp[psp_size];

// Stores a command tail as DOS does. tail holds the bytes after the
// program's name, from the blank that separates them on; they are cut at
// psp_tail_capacity bytes, that blank included, and stored from 81h, their
// count at 80h, then 0Dh where the PSP still has room. Bytes pass
// unchanged, and nothing else of the PSP is written.
void store_dos_tail(uint8_t (&psp)[psp_size], const char* tail, size_t length);
