// The processor generation read from an instruction's bytes: what decides
// whether the harness flags an instruction or counts it as 386-only.
#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "instruction_level.h"

namespace {

using emulator::CpuLevel;

// Raw instruction bytes go through instruction_level and loads_stack_segment, and the answers are
// compared with tables written by hand. Each table row becomes a test of its own: the
// instantiation copies the rows into parameters, the fixture hands one to the test body, and a
// naming function turns the row's text into the test's name. The functions get just a pointer and
// a length, so these tests execute no instruction. One plain test checks the two predicates that
// turn a level into a verdict.
struct LevelCase {
    const char* what;
    std::vector<uint8_t> bytes;
    CpuLevel level;
};

// Several rows differ only in the reg field, bits 3-5 of the ModRM byte. After 0F 01, E0h (reg 4)
// is smsw on a 286 but 38h (reg 7) is invlpg, above a 386; after 8E, D8h (reg 3) names DS and E3h
// (reg 4) names FS.
const LevelCase level_cases[] = {
    {"nop", {0x90}, CpuLevel::i8086},
    {"pushf", {0x9C}, CpuLevel::i8086},
    {"mov es:[bx], al", {0x26, 0x88, 0x07}, CpuLevel::i8086},
    {"rep stosb", {0xF3, 0xAA}, CpuLevel::i8086},
    {"mov ds, ax", {0x8E, 0xD8}, CpuLevel::i8086},
    {"int 21h", {0xCD, 0x21}, CpuLevel::i8086},
    {"push imm8", {0x6A, 0x40}, CpuLevel::i186},
    {"shl ax, 2", {0xC1, 0xE0, 0x02}, CpuLevel::i186},
    {"pusha", {0x60}, CpuLevel::i186},
    {"leave", {0xC9}, CpuLevel::i186},
    {"smsw ax", {0x0F, 0x01, 0xE0}, CpuLevel::i286},
    {"lar", {0x0F, 0x02, 0xC0}, CpuLevel::i286},
    {"arpl", {0x63, 0xC0}, CpuLevel::i286},
    {"mov eax, 1", {0x66, 0xB8, 0x01, 0x00, 0x00, 0x00}, CpuLevel::i386},
    {"address size", {0x67, 0x8A, 0x00}, CpuLevel::i386},
    {"fs: override", {0x64, 0x8A, 0x07}, CpuLevel::i386},
    {"gs: override after rep", {0xF3, 0x65, 0xA4}, CpuLevel::i386},
    {"mov fs, bx", {0x8E, 0xE3}, CpuLevel::i386},
    {"mov ax, gs", {0x8C, 0xE8}, CpuLevel::i386},
    {"push fs", {0x0F, 0xA0}, CpuLevel::i386},
    {"movzx cx, byte", {0x0F, 0xB6, 0x0E, 0x80, 0x00}, CpuLevel::i386},
    {"movsx", {0x0F, 0xBF, 0xC0}, CpuLevel::i386},
    {"jz near", {0x0F, 0x84, 0x00, 0x00}, CpuLevel::i386},
    {"setnz", {0x0F, 0x95, 0xC0}, CpuLevel::i386},
    {"bt ax, 3", {0x0F, 0xBA, 0xE0, 0x03}, CpuLevel::i386},
    {"imul ax, bx", {0x0F, 0xAF, 0xC3}, CpuLevel::i386},
    {"mov eax, cr0", {0x0F, 0x20, 0xC0}, CpuLevel::i386},
    {"lss", {0x0F, 0xB2, 0x26, 0x00, 0x00}, CpuLevel::i386},
    {"bswap eax", {0x0F, 0xC8}, CpuLevel::above_386},
    {"cpuid", {0x0F, 0xA2}, CpuLevel::above_386},
    {"cmpxchg", {0x0F, 0xB1, 0xC8}, CpuLevel::above_386},
    {"xadd", {0x0F, 0xC1, 0xC8}, CpuLevel::above_386},
    {"rdtsc", {0x0F, 0x31}, CpuLevel::above_386},
    {"cmovz", {0x0F, 0x44, 0xC0}, CpuLevel::above_386},
    {"invlpg", {0x0F, 0x01, 0x38}, CpuLevel::above_386},
    {"multi-byte nop", {0x0F, 0x1F, 0x00}, CpuLevel::above_386},
    {"bt with /0", {0x0F, 0xBA, 0xC0, 0x03}, CpuLevel::above_386},
    {"32-bit bswap keeps its level", {0x66, 0x0F, 0xC8}, CpuLevel::above_386},
    {"fninit", {0xDB, 0xE3}, CpuLevel::x87},
    {"fld1", {0xD9, 0xE8}, CpuLevel::x87},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in LevelCase's namespace.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.what; }

// The case's words run together, each capitalised: "mov es:[bx], al" is
// MovEsBxAl.
std::string words_run_together(const ::testing::TestParamInfo<LevelCase>& info) {
    std::string name;
    bool word_starts = true;
    for (const char* c = info.param.what; *c; ++c) {
        // The cast matters because isalnum is undefined for a negative char. Punctuation goes
        // because GoogleTest takes only letters, digits and underscores in a name, and rows that
        // differ in nothing else would collide.
        if (!isalnum(static_cast<unsigned char>(*c))) {
            word_starts = true;
            continue;
        }
        // A digit passes through toupper unchanged: "bt ax, 3" gives BtAx3.
        name += word_starts ? char(toupper(static_cast<unsigned char>(*c))) : *c;
        word_starts = false;
    }
    return name;
}

class InstructionLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(InstructionLevel, IsTheOldestProcessorThatHasIt) {
    const LevelCase& c = GetParam();
    EXPECT_EQ(emulator::instruction_level(c.bytes.data(), c.bytes.size()), c.level) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Bytes, InstructionLevel, ::testing::ValuesIn(level_cases), words_run_together);

TEST(InstructionLevel, FlagsWhatTheFloorLacksAndCountsWhatNeedsA386) {
    using emulator::beyond_floor;
    using emulator::needs_386;
    // The instruction's level comes first, the floor second; a level equal to the floor is not
    // beyond it.
    EXPECT_FALSE(beyond_floor(CpuLevel::i386, CpuLevel::i386));
    EXPECT_TRUE(beyond_floor(CpuLevel::above_386, CpuLevel::i386));
    EXPECT_TRUE(beyond_floor(CpuLevel::x87, CpuLevel::i386));  // a 386 need not have a 387
    EXPECT_TRUE(beyond_floor(CpuLevel::i186, CpuLevel::i8086));
    EXPECT_FALSE(needs_386(CpuLevel::i286));
    EXPECT_TRUE(needs_386(CpuLevel::i386));
    EXPECT_TRUE(needs_386(CpuLevel::above_386));
    // With the x87 line above, this rules out one ordering of the levels for both predicates: x87
    // lies beyond a 386 floor, yet does not need a 386.
    EXPECT_FALSE(needs_386(CpuLevel::x87));  // the 8087 came with the 8086
}

struct StackLoadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads_ss;
};

// D0h has reg 2, which is SS, but only opcode 8E writes it; 8C with the same ModRM byte reads it.
// The lss row puts a 66h prefix ahead of the opcode.
const StackLoadCase stack_load_cases[] = {
    {"MovSsAx", {0x8E, 0xD0}, true},
    {"PopSs", {0x17}, true},
    {"LssEsp", {0x66, 0x0F, 0xB2, 0x26, 0, 0}, true},
    {"MovDsAx", {0x8E, 0xD8}, false},
    {"PopDs", {0x1F}, false},
    {"Lfs", {0x0F, 0xB4, 0x26, 0, 0}, false},
    {"MovAxSs", {0x8C, 0xD0}, false},
};

void PrintTo(const StackLoadCase& c, std::ostream* out) { *out << c.name; }

class StackSegmentLoad : public ::testing::TestWithParam<StackLoadCase> {};

TEST_P(StackSegmentLoad, IsKnownByItsBytes) {
    const StackLoadCase& c = GetParam();
    EXPECT_EQ(emulator::loads_stack_segment(c.bytes.data(), c.bytes.size()), c.loads_ss);
}

// These names are already plain identifiers, so they serve unchanged.
INSTANTIATE_TEST_SUITE_P(Bytes, StackSegmentLoad, ::testing::ValuesIn(stack_load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
