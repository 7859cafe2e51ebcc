/*
 * Keeps the DOS arena in the emulated memory itself, with no state of its own: each MCB is found
 * from the one before it by adding that block's size and one. memory_chain walks those headers
 * without changing them, while resize_block first joins the free blocks that follow and then
 * splits off what the caller does not want. Sizes and segments both count 16-byte paragraphs.
 */
#include "memory_arena.h"

namespace emulator {
namespace {

constexpr uint8_t middle_signature = 'M';
constexpr uint8_t last_signature = 'Z';
constexpr uint16_t error_arena_destroyed = 7;
constexpr uint16_t error_not_enough_memory = 8;
constexpr uint16_t error_invalid_block = 9;

uint8_t* mcb_at(uint8_t* memory, uint16_t mcb_segment) { return memory + uint32_t(mcb_segment) * 16; }

bool is_mcb(const uint8_t* mcb) { return mcb[0] == middle_signature || mcb[0] == last_signature; }

MemoryBlock read_mcb(const uint8_t* mcb, uint16_t mcb_segment) {
    return {uint16_t(mcb_segment + 1), uint16_t(mcb[1] | mcb[2] << 8), uint16_t(mcb[3] | mcb[4] << 8),
            mcb[0] == last_signature};
}

}  // namespace

void write_mcb(uint8_t* memory, uint16_t mcb_segment, bool last, uint16_t owner, uint16_t paragraphs) {
    uint8_t* mcb = mcb_at(memory, mcb_segment);
    mcb[0] = last ? last_signature : middle_signature;
    mcb[1] = uint8_t(owner);
    mcb[2] = uint8_t(owner >> 8);
    mcb[3] = uint8_t(paragraphs);
    mcb[4] = uint8_t(paragraphs >> 8);
}

std::vector<MemoryBlock> memory_chain(const uint8_t* memory, uint16_t first_mcb) {
    std::vector<MemoryBlock> chain;
    // Held in 32 bits so that a size reaching past FFFFh ends the walk instead of wrapping to low
    // memory. Each step moves on by at least one, so even blocks of 0 paragraphs cannot stall it.
    uint32_t mcb_segment = first_mcb;
    while (mcb_segment < 0x10000) {
        const uint8_t* mcb = memory + mcb_segment * 16;
        if (!is_mcb(mcb)) break;
        chain.push_back(read_mcb(mcb, uint16_t(mcb_segment)));
        if (chain.back().last) break;
        mcb_segment += 1u + chain.back().paragraphs;
    }
    return chain;
}

Resize resize_block(uint8_t* memory, uint16_t segment, uint16_t paragraphs) {
    const uint16_t mcb_segment = uint16_t(segment - 1);
    uint8_t* mcb = mcb_at(memory, mcb_segment);
    if (!is_mcb(mcb)) return {error_invalid_block, 0};
    MemoryBlock block = read_mcb(mcb, mcb_segment);

    // Free blocks that follow join this one, as DOS does before it grows one.
    while (!block.last) {
        const uint32_t next_segment = uint32_t(segment) + block.paragraphs;
        if (next_segment >= 0x10000) break;
        const uint8_t* next = mcb_at(memory, uint16_t(next_segment));
        if (!is_mcb(next)) return {error_arena_destroyed, 0};
        const MemoryBlock following = read_mcb(next, uint16_t(next_segment));
        if (following.owner != free_owner) break;
        // The absorbed MCB becomes usable space, hence the 1: 10h paragraphs followed by a free
        // block of 0Fh make 20h.
        block.paragraphs = uint16_t(block.paragraphs + 1 + following.paragraphs);
        block.last = following.last;
    }
    // Written before the size test, so a request that fails with error 8 still leaves the blocks
    // joined, and the size it reports is the joined one.
    write_mcb(memory, mcb_segment, block.last, block.owner, block.paragraphs);
    if (paragraphs > block.paragraphs) return {error_not_enough_memory, block.paragraphs};

    if (paragraphs < block.paragraphs) {
        // The rest becomes a free block of its own, behind a new MCB.
        const uint16_t rest = uint16_t(block.paragraphs - paragraphs - 1);
        // The new MCB takes over the end-of-chain mark, and the shortened block becomes 'M'.
        // Cutting 20h paragraphs to 10h leaves a free block of 0Fh; cutting by just one leaves a
        // free block of 0.
        write_mcb(memory, uint16_t(segment + paragraphs), block.last, free_owner, rest);
        write_mcb(memory, mcb_segment, false, block.owner, paragraphs);
    }
    return {0, paragraphs};
}

}  // namespace emulator
