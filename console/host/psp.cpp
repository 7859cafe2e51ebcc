/*
 * Builds the command tail in a caller's PSP: the program's name is skipped, then the arguments are
 * copied byte by byte through one bounded store.
 */
#include "console/host/psp.h"

namespace {
constexpr uint8_t tail_length_offset = 0x80;
constexpr uint8_t tail_offset = 0x81;
constexpr unsigned longest_tail = psp_size - tail_offset;  // 127
}  // namespace

uint8_t host_psp[psp_size];

void store_command_tail(uint8_t (&psp)[psp_size], int argument_count, const char* const* arguments) {
    unsigned length = 0;
    const auto store = [&](char byte) {
        if (length == longest_tail) return;
        psp[tail_offset + length++] = static_cast<uint8_t>(byte);
    };
    for (int i = 0; i != argument_count; ++i) {
        store(' ');
        for (const char* byte = arguments[i]; *byte != '\0'; ++byte) store(*byte);
    }
    // Arguments "a" and "bc" give length 5, with 0Dh at 86h.
    psp[tail_length_offset] = static_cast<uint8_t>(length);
    // A full tail would put it at 81h + 127 = 100h, one past the array.
    if (length != longest_tail) psp[tail_offset + length] = '\r';
}

void store_command_line(uint8_t (&psp)[psp_size], int argc, const char* const* argv) {
    const int name = argc > 0 ? 1 : 0;
    store_command_tail(psp, argc - name, argv + name);
}
