// What the console operations keep between calls. The command tail's copy
// is the only temporary, so a single static buffer holds it; the count
// shows that each temporary made is released exactly once. Standard input
// is asked about once, at the first poll that finds nothing.
#pragma once

#include <stdint.h>

constexpr uint8_t tail_capacity = 127;

extern char tail_copy[tail_capacity];
extern int8_t live_temporaries;
// Set once DOS has said that standard input is a device, whose keys can
// still come; until then an empty poll asks.
extern bool standard_input_is_device;
