// The DOS memory arena: a chain of memory control blocks (MCBs), each one
// paragraph before the block it describes, in the emulated 1 MiB.
#pragma once

#include <stdint.h>

#include <vector>

namespace emulator {

struct MemoryBlock {
    uint16_t segment;     // the block's first paragraph, just after its MCB
    uint16_t owner;       // PSP segment of the owner; 0 when free
    uint16_t paragraphs;  // size, not counting the MCB
    bool last;            // 'Z' rather than 'M'
};

inline bool operator==(const MemoryBlock& a, const MemoryBlock& b) {
    return a.segment == b.segment && a.owner == b.owner && a.paragraphs == b.paragraphs && a.last == b.last;
}

constexpr uint16_t free_owner = 0;

void write_mcb(uint8_t* memory, uint16_t mcb_segment, bool last, uint16_t owner, uint16_t paragraphs);

// The chain from its first MCB up to the 'Z' block; stops early at an MCB
// whose signature is neither 'M' nor 'Z'.
std::vector<MemoryBlock> memory_chain(const uint8_t* memory, uint16_t first_mcb);

// INT 21h AH=4Ah on the chain. error: 0, or the DOS error code (7 arena
// destroyed, 8 not enough memory, 9 no block at segment); largest: the most the block could have.
struct Resize {
    uint16_t error;
    uint16_t largest;
};
Resize resize_block(uint8_t* memory, uint16_t segment, uint16_t paragraphs);

}  // namespace emulator
