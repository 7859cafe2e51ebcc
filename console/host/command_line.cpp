// The shell has removed its quoting and split the words: a blank before
// each argument is the closest a tail comes to what the caller typed.
#include "console/host/command_line.h"

#include <stddef.h>

#include "console/hosted/psp.h"

void store_command_line(uint8_t (&psp)[psp_size], int argc, const char* const* argv) {
    // store_dos_tail keeps no more than this, so no more is joined.
    char tail[psp_tail_capacity];
    size_t length = 0;
    const auto add = [&](char byte) {
        if (length != sizeof tail) tail[length++] = byte;
    };
    for (int i = 1; i < argc; ++i) {
        add(' ');
        for (const char* byte = argv[i]; *byte != '\0'; ++byte) add(*byte);
    }
    store_dos_tail(psp, tail, length);
}
