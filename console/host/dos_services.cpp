// The DOS services on Linux: handles are descriptors, the console is
// standard input, the PSP is host_psp, and the memory block is the process.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/host/key_decoder.h"
#include "console/host/psp.h"
#include "console/host/terminal.h"
#include "console/services.h"

namespace {

constexpr uint16_t access_denied = 5;
constexpr uint16_t invalid_handle = 6;

constexpr int standard_input = 0;
constexpr uint8_t end_of_input = 0x1A;  // Ctrl-Z, what DOS gives at the end of a redirected input
// An empty poll that follows an empty poll blocks this long, so a program
// polling an empty keyboard sleeps; a key still wakes it at once.
constexpr int idle_wait_ms = 8;
// The next byte of a key's sequence comes in the same burst; if none comes
// within this time, the bytes so far are the whole key (a lone Escape).
constexpr int sequence_wait_ms = 5;

// The host has no conventional memory: the PSP lives in host_psp, and its
// segment only names it. The block holds the PSP alone, since code, data
// and stack belong to the Linux process.
constexpr uint16_t host_psp_segment = 0x1000;
constexpr uint16_t host_program_paragraphs = psp_size / 16;

bool last_poll_empty;
bool input_ended;
bool scan_code_waiting;
uint8_t waiting_scan_code;

enum class Arrival { byte, nothing, ended };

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
// byte, so that none of it is left for the next reader.
void drop_rest_of_sequence() {
    uint8_t byte = 0;
    Arrival arrival;
    do {
        arrival = next_input_byte(sequence_wait_ms, byte);
    } while (arrival == Arrival::byte && !ends_control_sequence(byte));
    if (arrival == Arrival::ended) input_ended = true;
}

// The rest of a terminal's key after its first byte, taken whole.
DecodedKey read_rest_of_key(uint8_t (&typed)[max_key_bytes]) {
    const bool utf8 = input_is_utf8();
    size_t count = 1;
    DecodedKey key = decode_key(typed, count, false, utf8);
    while (key.status == DecodedKey::needs_more) {
        const Arrival arrival = next_input_byte(sequence_wait_ms, typed[count]);
        if (arrival == Arrival::byte) ++count;
        if (arrival == Arrival::ended) input_ended = true;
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

ConsoleInput dos_direct_console_input() {
    if (scan_code_waiting) {
        scan_code_waiting = false;
        return {waiting_scan_code, true};
    }
    if (input_ended) return {end_of_input, true};
    uint8_t typed[max_key_bytes];
    const Arrival arrival = next_input_byte(last_poll_empty ? idle_wait_ms : 0, typed[0]);
    last_poll_empty = arrival == Arrival::nothing;
    if (arrival == Arrival::nothing) return {0, false};
    if (arrival == Arrival::ended) {
        input_ended = true;
        return {end_of_input, true};
    }
    if (!input_is_terminal()) return {typed[0], true};
    const DecodedKey key = read_rest_of_key(typed);
    if (key.status == DecodedKey::ordinary) return {key.code, true};
    scan_code_waiting = true;
    waiting_scan_code = key.code;
    return {0, true};
}

DeviceInformation dos_device_information(uint16_t handle) {
    // A regular file is a DOS file; a terminal, pipe or socket is a device,
    // since more input may still come.
    constexpr uint16_t device = 0x0080;
    constexpr uint16_t file_on_drive_a = 0x0000;
    struct stat status;
    if (fstat(handle, &status) != 0) return {invalid_handle, true};
    return {S_ISREG(status.st_mode) ? file_on_drive_a : device, false};
}

void dos_resize_memory_block(uint16_t, uint16_t) {
    // Nothing to give back: the Linux process owns its memory.
}

void dos_terminate(uint8_t return_code) {
    restore_terminal();
    // Output is unbuffered, so there is nothing to flush.
    _exit(return_code);
}

uint16_t psp_segment() { return host_psp_segment; }

uint8_t psp_byte(uint8_t offset) { return host_psp[offset]; }

void psp_copy(uint8_t offset, uint8_t count, char* destination) {
    memcpy(destination, host_psp + offset, count);
}

uint16_t program_paragraphs() { return host_program_paragraphs; }

uint8_t dos_input_status(uint16_t handle) {
    // A regular file is ready while its offset is short of its size; a
    // terminal, pipe or socket while a byte can be read without waiting. A
    // failed query gives what DOS leaves in AL then: the invalid handle's
    // code, which reads as ready.
    constexpr uint8_t not_ready = 0x00;
    constexpr uint8_t ready = 0xFF;
    constexpr uint8_t invalid_handle_error = 6;
    struct stat status;
    if (fstat(handle, &status) != 0) return invalid_handle_error;
    if (S_ISREG(status.st_mode)) {
        const off_t offset = lseek(handle, 0, SEEK_CUR);
        if (offset < 0) return invalid_handle_error;
        return offset < status.st_size ? ready : not_ready;
    }
    pollfd input = {handle, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) ? ready : not_ready;
}
