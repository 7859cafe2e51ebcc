// Feeds the host key decoder bytes as the host layer does, one more at a
// time while it asks for more, and checks what its header promises. The
// first input byte chooses the terminal: bit 0 UTF-8 (IUTF8), bit 1 a
// pause after the last byte; the rest are the bytes typed.
#include <stdlib.h>

#include "console/host/key_decoder.h"

namespace {

void require(bool holds) {
    if (!holds) abort();
}

constexpr uint8_t escape = 0x1B;

void check_key(const DecodedKey& key, const uint8_t* typed, size_t count, bool paused, bool utf8) {
    // A pause, or a full buffer, leaves nothing to wait for.
    if (paused || count == max_key_bytes) require(key.status != DecodedKey::needs_more);
    // Without UTF-8 every byte but Escape is a key of its own.
    if (!utf8 && typed[0] != escape) require(key.status != DecodedKey::needs_more);
    switch (key.status) {
    case DecodedKey::needs_more: break;
    case DecodedKey::ordinary:
        // The character typed, Escape for a sequence taken whole, or
        // Backspace for DEL.
        require(key.code == typed[0] || key.code == escape || (typed[0] == 0x7F && key.code == 0x08));
        break;
    case DecodedKey::extended:
        require(key.code != 0);
        break;
    case DecodedKey::overlong:
        // Only a control sequence runs past the buffer, and its last byte
        // read is not its end, or there would be nothing left to drop.
        require(count == max_key_bytes && typed[0] == escape && key.code == escape);
        require(!ends_control_sequence(typed[count - 1]));
        break;
    default: require(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool utf8 = data[0] & 1;
    const bool pause_at_end = data[0] & 2;
    const uint8_t* typed = data + 1;
    const size_t available = size - 1 < max_key_bytes ? size - 1 : max_key_bytes;
    for (size_t count = 1; count <= available; ++count) {
        const bool paused = pause_at_end && count == available;
        const DecodedKey key = decode_key(typed, count, paused, utf8);
        check_key(key, typed, count, paused, utf8);
        // Had no further byte come in time, the same bytes make a key.
        check_key(decode_key(typed, count, true, utf8), typed, count, true, utf8);
        if (key.status != DecodedKey::needs_more) break;
    }
    return 0;
}
