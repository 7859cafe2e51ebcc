// Direct console input, the device information word and the input status
// as DOS gives them, over the keys and handles that the layer's OS reports.
#include "console/hosted/layer.h"
#include "console/services.h"

namespace {

constexpr uint8_t end_of_input = 0x1A;  // Ctrl-Z, what DOS gives at the end of a redirected input
constexpr uint16_t invalid_handle = 6;
constexpr uint16_t device = 0x0080;          // bit 7 of the information word
constexpr uint16_t file_on_drive_a = 0x0000;

// The bytes of the last key, given one a call: a scan code after 00h, or
// the rest of a character that takes several bytes.
KeyBytes last_key;
uint8_t next_byte;
bool last_poll_empty;
bool input_ended;

}  // namespace

ConsoleInput dos_direct_console_input() {
    if (next_byte != last_key.count) return {last_key.bytes[next_byte++], true};
    // Once no key can come, every call gives Ctrl-Z at once, as DOS's 06h
    // does at the end of a redirected input, so that nothing waits for ever.
    if (input_ended) return {end_of_input, true};
    KeyBytes key = {};
    const KeyArrival arrival = next_key(last_poll_empty, key);
    last_poll_empty = arrival == KeyArrival::nothing;
    switch (arrival) {
    case KeyArrival::key:
        last_key = key;
        next_byte = 1;
        return {key.bytes[0], true};
    case KeyArrival::ended:
        input_ended = true;
        return {end_of_input, true};
    case KeyArrival::nothing:
        break;
    }
    return {0, false};
}

DeviceInformation dos_device_information(uint16_t handle) {
    switch (handle_kind(handle)) {
    case HandleKind::file: return {file_on_drive_a, false};
    case HandleKind::device: return {device, false};
    case HandleKind::not_open: break;
    }
    return {invalid_handle, true};
}

uint8_t dos_input_status(uint16_t handle) {
    constexpr uint8_t not_ready = 0x00;
    constexpr uint8_t ready = 0xFF;
    // The rest of a key already taken from the OS is input still waiting.
    if (handle == 0 && next_byte != last_key.count) return ready;
    switch (input_readiness(handle)) {
    case InputReadiness::ready: return ready;
    case InputReadiness::not_ready: return not_ready;
    case InputReadiness::not_open: break;
    }
    // DOS leaves the error code in AL, which reads as ready.
    return uint8_t(invalid_handle);
}
