/*
 * Answers DOS and BIOS calls from the global machine, which a test scripts first and inspects
 * afterwards. The service functions append to one shared log before working out their answer, so
 * order across services can be checked. Keyboard input and write outcomes are queues used up from
 * the front, while the other answers stay as set. PSP reads go to a separate log of offsets.
 */
#include "fake_services.h"

#include "console/psp_layout.h"
#include "console/temporaries.h"

FakeMachine machine;
int live_temporaries;

void temporary_made() { ++live_temporaries; }
void temporary_released() { --live_temporaries; }

void FakeMachine::set_tail(const std::string& tail) {
    psp.fill(0);
    psp[psp_tail_length_offset] = uint8_t(tail.size());
    for (size_t i = 0; i < tail.size() && psp_tail_offset + i < psp.size(); ++i)
        psp[psp_tail_offset + i] = uint8_t(tail[i]);
    // A tail of 127 bytes fills offsets 81h to FFh, which leaves no room for the carriage return;
    // the length byte alone then marks the end.
    if (psp_tail_offset + tail.size() < psp.size()) psp[psp_tail_offset + tail.size()] = '\r';
}

std::vector<ServiceCall> FakeMachine::calls_to(const std::string& service) const {
    std::vector<ServiceCall> found;
    for (const ServiceCall& call : calls)
        if (call.service == service) found.push_back(call);
    return found;
}

HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    // Logged before the outcome is chosen, so a failed or short write still shows every byte it
    // was handed. Once the script is used up, writes answer whole.
    machine.calls.push_back({"write", {handle, count}, std::string(bytes, count)});
    WriteOutcome outcome;
    if (!machine.write_outcomes.empty()) {
        outcome = machine.write_outcomes.front();
        machine.write_outcomes.pop_front();
    }
    switch (outcome.kind) {
    case WriteOutcome::whole: return {count, false};
    case WriteOutcome::short_by_half: return {uint16_t(count / 2), false};
    case WriteOutcome::fails: return {6, true};  // invalid handle
    }
    return {count, false};
}

ConsoleInput dos_direct_console_input() {
    machine.calls.push_back({"input", {}, {}});
    if (machine.keyboard.empty()) return {0, false};
    const ConsoleInput next = machine.keyboard.front();
    machine.keyboard.pop_front();
    return next;
}

DeviceInformation dos_device_information(uint16_t handle) {
    machine.calls.push_back({"device", {handle}, {}});
    return machine.standard_input;
}

uint8_t dos_input_status(uint16_t handle) {
    machine.calls.push_back({"status", {handle}, {}});
    // Just the low byte is answered: a scripted 0006h comes back as 6, not as the 00h of an
    // exhausted input.
    if (machine.input_status) return uint8_t(*machine.input_status);
    return machine.keyboard.empty() ? 0x00 : 0xFF;
}

void dos_resize_memory_block(uint16_t segment, uint16_t paragraphs) {
    machine.calls.push_back({"resize", {segment, paragraphs}, {}});
}

void dos_terminate(uint8_t return_code) {
    machine.calls.push_back({"terminate", {return_code}, {}});
    // Throwing keeps control from returning to the caller, as a real exit would.
    throw ProgramEnded{return_code};
}

uint8_t bios_video_columns() {
    machine.calls.push_back({"mode", {}, {}});
    return machine.columns;
}

bool bios_ega_information_answered() {
    machine.calls.push_back({"ega", {}, {}});
    return machine.ega_answers;
}

void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    machine.calls.push_back({"scroll", {lines, attribute, top, left, bottom, right}, {}});
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    machine.calls.push_back({"cursor", {page, row, column}, {}});
}

uint8_t bios_data_rows_minus_one() {
    machine.calls.push_back({"rows", {}, {}});
    return machine.rows_minus_one;
}

uint16_t psp_segment() { return 0x1234; }

uint8_t psp_byte(uint8_t offset) {
    machine.psp_offsets_read.push_back(offset);
    return machine.psp[offset];
}

void psp_copy(uint8_t offset, uint8_t count, char* destination) {
    // Reading through psp_byte logs each offset. The sum is cut to 8 bits, so FFh + 1 reads offset
    // 0 and shows up in that log.
    for (uint8_t i = 0; i != count; ++i) destination[i] = char(psp_byte(uint8_t(offset + i)));
}

uint16_t program_paragraphs() { return 0x60; }
