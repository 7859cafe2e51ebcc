// What the console operations keep between calls. Only the operations and
// their tests include it; the platforms see the temporaries' hooks alone
// (temporaries.h).
#pragma once

#include <stdint.h>

#include "console/psp_layout.h"

// The command tail's copy is the only temporary, so a single static buffer
// holds it. It is written before it is read, so it needs no clearing.
constexpr uint8_t tail_capacity = psp_tail_capacity;
extern char tail_copy[tail_capacity];

// True until DOS has said that standard input is a device, whose keys can
// still come; until then an empty poll asks. It starts out true, so that
// it is set in the program image itself rather than left to a clearing.
extern bool standard_input_may_be_a_file;
