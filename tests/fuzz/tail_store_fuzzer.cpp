// Gives the hosted half's tail store arbitrary tails over a PSP of
// arbitrary bytes, and checks what DOS would hold afterwards: the length at
// 80h, at most 127, the tail's first bytes from 81h, 0Dh after them where
// the PSP has room, and every other byte of the PSP as it was.
#include <stdlib.h>
#include <string.h>

#include "console/hosted/psp.h"

namespace {

void require(bool holds) {
    if (!holds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first 256 bytes are the PSP as it was; the rest is the tail.
    uint8_t before[psp_size] = {};
    const size_t psp_bytes = size < psp_size ? size : psp_size;
    memcpy(before, data, psp_bytes);
    const char* tail = reinterpret_cast<const char*>(data) + psp_bytes;
    const size_t length = size - psp_bytes;

    uint8_t psp[psp_size];
    memcpy(psp, before, psp_size);
    store_dos_tail(psp, tail, length);

    const size_t stored = psp[psp_tail_length_offset];
    require(stored <= psp_tail_capacity);
    require(stored == (length < psp_tail_capacity ? length : psp_tail_capacity));
    require(memcmp(psp + psp_tail_offset, tail, stored) == 0);
    const size_t end = psp_tail_offset + stored;
    if (end < psp_size) require(psp[end] == '\r');
    for (size_t offset = 0; offset != psp_size; ++offset) {
        const bool written = offset == psp_tail_length_offset ||
                             (offset >= psp_tail_offset && offset <= end);
        if (!written) require(psp[offset] == before[offset]);
    }
    return 0;
}
