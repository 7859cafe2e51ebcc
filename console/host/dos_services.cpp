// The DOS services on Linux: handles are descriptors, and the keyboard is
// standard input, read a byte at a time and decoded on a terminal.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/host/key_decoder.h"
#include "console/host/terminal.h"
#include "console/hosted/layer.h"
#include "console/services.h"

namespace {

constexpr uint16_t access_denied = 5;

constexpr int standard_input = 0;
// An empty poll that follows an empty poll blocks this long, so a program
// polling an empty keyboard sleeps; a key still wakes it at once.
constexpr int idle_wait_ms = 8;
// The next byte of a key's sequence comes in the same burst; if none comes
// within this time, the bytes so far are the whole key (a lone Escape).
constexpr int sequence_wait_ms = 5;

enum class Arrival { byte, nothing, ended };

bool input_checked;

// A descriptor open for writing alone, such as a pipe's write end, never
// gives a byte, and poll never says so: no key can come from it.
bool input_can_be_read() {
    const int flags = fcntl(standard_input, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

// One byte of standard input if it comes within wait_ms. A read never
// takes more than one byte, so nothing after a key is taken from the queue.
Arrival next_input_byte(int wait_ms, uint8_t& byte) {
    pollfd input = {standard_input, POLLIN, 0};
    const int polled = poll(&input, 1, wait_ms);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return Arrival::nothing;
    if (polled < 0 || (input.revents & POLLNVAL)) return Arrival::ended;
    const ssize_t count = read(standard_input, &byte, 1);
    if (count == 1) return Arrival::byte;
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Arrival::nothing;
    // End of input, or an error such as a hung-up terminal: no key can come.
    return Arrival::ended;
}

// The rest of a control sequence too long to be a key, up to its last
// byte, so that none of it is left for the next reader. An end of input
// on the way shows again at the next read.
void drop_rest_of_sequence() {
    uint8_t byte = 0;
    while (next_input_byte(sequence_wait_ms, byte) == Arrival::byte && !ends_control_sequence(byte)) {
    }
}

// The rest of a terminal's key after its first byte, taken whole.
DecodedKey read_rest_of_key(uint8_t (&typed)[max_key_bytes]) {
    const bool utf8 = input_is_utf8();
    size_t count = 1;
    DecodedKey key = decode_key(typed, count, false, utf8);
    while (key.status == DecodedKey::needs_more) {
        const Arrival arrival = next_input_byte(sequence_wait_ms, typed[count]);
        if (arrival == Arrival::byte) ++count;
        key = decode_key(typed, count, arrival != Arrival::byte, utf8);
    }
    if (key.status == DecodedKey::overlong) {
        drop_rest_of_sequence();
        key.status = DecodedKey::ordinary;
    }
    return key;
}

}  // namespace

HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    // One write(2), even of 0 bytes, and no retry: what DOS did is what the
    // caller sees. No caller tells one error from another, so every failure
    // is one code.
    const ssize_t written = write(handle, bytes, count);
    if (written < 0) return {access_denied, true};
    return {static_cast<uint16_t>(written), false};
}

KeyArrival next_key(bool after_empty_poll, KeyBytes& key) {
    if (!input_checked) {
        input_checked = true;
        if (!input_can_be_read()) return KeyArrival::ended;
    }
    uint8_t typed[max_key_bytes];
    const Arrival arrival = next_input_byte(after_empty_poll ? idle_wait_ms : 0, typed[0]);
    if (arrival == Arrival::nothing) return KeyArrival::nothing;
    if (arrival == Arrival::ended) return KeyArrival::ended;
    if (!input_is_terminal()) {
        key = {{typed[0]}, 1};
        return KeyArrival::key;
    }
    const DecodedKey decoded = read_rest_of_key(typed);
    if (decoded.status == DecodedKey::ordinary) key = {{decoded.code}, 1};
    else key = {{0, decoded.code}, 2};
    return KeyArrival::key;
}

HandleKind handle_kind(uint16_t handle) {
    // A regular file is a DOS file; a terminal, pipe or socket is a device,
    // since more input may still come.
    struct stat status;
    if (fstat(handle, &status) != 0) return HandleKind::not_open;
    return S_ISREG(status.st_mode) ? HandleKind::file : HandleKind::device;
}

void dos_terminate(uint8_t return_code) {
    restore_terminal();
    // Output is unbuffered, so there is nothing to flush.
    _exit(return_code);
}

InputReadiness input_readiness(uint16_t handle) {
    // A regular file is ready while its offset is short of its size; a
    // terminal, pipe or socket while a byte can be read without waiting.
    struct stat status;
    if (fstat(handle, &status) != 0) return InputReadiness::not_open;
    if (S_ISREG(status.st_mode)) {
        const off_t offset = lseek(handle, 0, SEEK_CUR);
        if (offset < 0) return InputReadiness::not_open;
        return offset < status.st_size ? InputReadiness::ready : InputReadiness::not_ready;
    }
    pollfd input = {handle, POLLIN, 0};
    const bool waiting = poll(&input, 1, 0) > 0 && (input.revents & POLLIN);
    return waiting ? InputReadiness::ready : InputReadiness::not_ready;
}
