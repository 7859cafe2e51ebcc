// A run in words: one line per DOS or BIOS call, as dos-measure --trace
// prints it and as the tests compare it.
#pragma once

#include <string>

#include "dos_machine.h"

namespace emulator {

const char* run_end_name(RunEnd end);

// The service, the registers it takes and returns that matter, the bytes
// of a write in hex.
std::string describe_call(const ServiceCall& call);

// Every call's line, then "end: " with how the run ended and why.
std::string trace_text(const RunResult& result);

}  // namespace emulator
