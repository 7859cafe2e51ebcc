// The console's temporaries. The command tail's copy is the only one, so a
// single static buffer holds it; the count shows that each temporary made
// is released exactly once.
#pragma once

#include <stdint.h>

constexpr uint8_t tail_capacity = 127;

extern char tail_copy[tail_capacity];
extern int8_t live_temporaries;
