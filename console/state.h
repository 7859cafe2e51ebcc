// What the console operations keep between calls. Only the operations and
// their tests include it; the platforms see the temporaries' hooks alone
// (temporaries.h).
#pragma once

#include <stdint.h>

#include "console/psp_layout.h"

// The command tail's copy is the only temporary, so a single static buffer
// holds it. It is written before it is read, so it needs no clearing.
extern char tail_copy[psp_tail_capacity];

// What DOS said standard input is, asked before the first read. file and
// device are the device bit of its information word, so that the answer
// is kept as it comes; not_asked is neither, and not zero, so that it is
// set in the program image itself rather than left to a clearing. device,
// the common case, is the byte's sign bit, which one test tells from the
// other two.
enum class StandardInputKind : uint8_t { file = 0x00, device = 0x80, not_asked = 0x01 };
extern StandardInputKind standard_input_kind;
