// A recording stand-in for the DOS and BIOS services: it keeps a script of
// what the services answer and a log of every call made, in order.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/psp_layout.h"
#include "console/services.h"

struct ServiceCall {
    std::string service;  // "write", "input", "device", "status", "resize", "terminate",
                          // "mode", "ega", "scroll", "cursor", "rows"
    std::vector<uint16_t> registers;
    std::string bytes;  // what a write was handed
};

// How a write answers: the whole count, fewer bytes, or an error.
struct WriteOutcome {
    enum Kind { whole, short_by_half, fails } kind = whole;
};

struct FakeMachine {
    std::array<uint8_t, psp_size> psp{};
    std::vector<uint8_t> psp_offsets_read;
    std::deque<ConsoleInput> keyboard;  // an empty deque answers "nothing ready"
    DeviceInformation standard_input{0x80D3, false};  // the console device
    // 4406h: AL, or with carry set the error code. Unset, it says whether
    // the keyboard still holds a character, as a file's status says whether
    // a byte is left.
    std::optional<uint16_t> input_status;
    std::deque<WriteOutcome> write_outcomes;
    uint8_t columns = 80;
    bool ega_answers = false;
    uint8_t rows_minus_one = 24;
    std::vector<ServiceCall> calls;

    void set_tail(const std::string& tail);
    std::vector<ServiceCall> calls_to(const std::string& service) const;
};

extern FakeMachine machine;

// Temporaries made and not yet released.
extern int live_temporaries;

// Thrown by the fake terminate, so that a test regains control.
struct ProgramEnded {
    uint8_t return_code;
};
