// What an 8086 (or 8088) does not have, read from an instruction's bytes.
// A 386 decoder reads every one of these as something; an 8086 reads them
// as something else or as nothing defined, so none of them may be in code
// that is meant to run there.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace check8086 {

// bytes: one whole instruction, prefixes included, as a 386 in real mode
// decodes it. Returns why an 8086 cannot run it, or nullptr when it can.
const char* not_on_8086(const uint8_t* bytes, size_t size);

}  // namespace check8086
