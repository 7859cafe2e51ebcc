// The PSP and the memory block it heads, as the hosted layers give them:
// an array that the services read, and a block that holds the PSP alone,
// since code, data and stack belong to the host's process.
#include "console/hosted/psp.h"

#include "console/services.h"

namespace {
// The segment only names the PSP: a hosted run has no conventional memory.
constexpr uint16_t hosted_psp_segment = 0x1000;
constexpr uint16_t hosted_program_paragraphs = psp_size / 16;
}  // namespace

uint8_t hosted_psp[psp_size];

void store_dos_tail(uint8_t (&psp)[psp_size], const char* tail, size_t length) {
    const size_t stored = length < psp_tail_capacity ? length : psp_tail_capacity;
    psp[psp_tail_length_offset] = uint8_t(stored);
    for (size_t i = 0; i != stored; ++i) psp[psp_tail_offset + i] = uint8_t(tail[i]);
    if (stored != psp_tail_capacity) psp[psp_tail_offset + stored] = '\r';
}

uint16_t psp_segment() { return hosted_psp_segment; }

uint8_t psp_byte(uint8_t offset) { return hosted_psp[offset]; }

void psp_copy(uint8_t offset, uint8_t count, char* destination) {
    for (uint8_t i = 0; i != count; ++i) destination[i] = char(hosted_psp[offset + i]);
}

uint16_t program_paragraphs() { return hosted_program_paragraphs; }

void dos_resize_memory_block(uint16_t, uint16_t) {
    // Nothing to give back: the host's process owns its memory.
}
