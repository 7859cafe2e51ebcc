// Every instruction that can run, found by recursive descent from the
// entry: each path is followed through jumps, both ways of a conditional
// branch and into each call, until it returns, ends the program or leaves
// the code. Decoding is Capstone's (Debian package libcapstone-dev), as a
// 386 in real mode reads the bytes; what an 8086 lacks is not_on_8086's.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace check8086 {

// The code section as it is loaded: its bytes from the 16-bit offset
// address on, in one segment.
struct CodeSection {
    uint16_t address;
    std::vector<uint8_t> bytes;
};

// An instruction an 8086 cannot run, or a path the walk cannot vouch for.
struct Finding {
    uint16_t address;
    std::vector<uint8_t> bytes;
    std::string instruction;  // as Capstone reads it; empty where it cannot
    std::string why;
};

struct Walk {
    std::vector<Finding> findings;  // in the order of their addresses
    size_t instructions = 0;        // distinct instructions reached
};

// Paths end at RET, RETF, IRET, an unconditional jump, INT 20h, and INT 21h
// with AH = 00h, 31h or 4Ch set on the way (the terminate functions). An
// indirect or far transfer is a finding, since the walk cannot follow it,
// and so is a path that leaves the section. Bytes that no path reaches are
// a finding too, unless they are NOPs (90h, the linker's fill), so that
// nothing in the code goes unchecked.
Walk walk_code(const CodeSection& code, uint16_t entry);

}  // namespace check8086
