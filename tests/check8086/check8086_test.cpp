// The check8086 library: which instructions an 8086 lacks, and which code
// the walk from the entry reaches and vouches for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_walk.h"
#include "not_on_8086.h"

namespace {

using check8086::CodeSection;
using check8086::Finding;
using check8086::Walk;

struct InstructionCase {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* why_start;  // the start of the reason it is refused; nullptr: an 8086 has it
};

void PrintTo(const InstructionCase& c, std::ostream* out) { *out << c.what; }

// The 386 and 186 forms that g++ -m16 and the old start-up produced, each
// refused; what the 8086 build uses instead, each accepted; and the
// encodings that a 386 decoder reads as something but no 8086 defines.
const InstructionCase instruction_cases[] = {
    {"mov al, fs:[80h]", {0x64, 0xA0, 0x80, 0x00}, "the FS override"},
    {"mov al, gs:[84h]", {0x65, 0xA0, 0x84, 0x00}, "the GS override"},
    {"pop fs", {0x0F, 0xA1}, "a 0Fh opcode"},
    {"pop gs", {0x0F, 0xA9}, "a 0Fh opcode"},
    {"mov cx, fs", {0x8C, 0xE1}, "a segment register beyond"},
    {"mov gs, ax", {0x8E, 0xE8}, "a segment register beyond"},
    {"movzx esp, sp", {0x66, 0x0F, 0xB7, 0xE4}, "the operand-size prefix"},
    {"push ebp", {0x66, 0x55}, "the operand-size prefix"},
    {"lea edx, [eax-7Fh]", {0x67, 0x66, 0x8D, 0x50, 0x81}, "the address-size prefix"},
    {"movzx ebx, cl", {0x66, 0x0F, 0xB6, 0xD9}, "the operand-size prefix"},
    {"inc ecx", {0x66, 0x41}, "the operand-size prefix"},
    {"sub eax, ecx", {0x66, 0x29, 0xC8}, "the operand-size prefix"},
    {"movzx ax, al", {0x0F, 0xB6, 0xC0}, "a 0Fh opcode"},
    {"jz near", {0x0F, 0x84, 0x00, 0x00}, "a 0Fh opcode"},
    {"shr ax, 8", {0xC1, 0xE8, 0x08}, "a shift or rotate by an immediate count is the 186's"},
    {"push 40h", {0x6A, 0x40}, "PUSH of an immediate is the 186's"},
    {"push 1234h", {0x68, 0x34, 0x12}, "PUSH of an immediate is the 186's"},
    {"pusha", {0x60}, "PUSHA and POPA are the 186's"},
    {"imul ax, bx, 3", {0x6B, 0xC3, 0x03}, "IMUL with an immediate is the 186's"},
    {"enter", {0xC8, 0x04, 0x00, 0x00}, "ENTER is the 186's"},
    {"leave", {0xC9}, "LEAVE is the 186's"},
    {"insb", {0x6C}, "INS and OUTS are the 186's"},
    {"bound", {0x62, 0x07}, "BOUND is the 186's"},
    {"arpl", {0x63, 0xC0}, "ARPL is the 286's"},
    {"salc", {0xD6}, "SALC"},
    {"icebp", {0xF1}, "F1h is undocumented"},
    {"fninit", {0xDB, 0xE3}, "a coprocessor instruction"},
    {"mov cs, ax", {0x8E, 0xC8}, "MOV CS"},
    {"sal al, 1 (D0 /6)", {0xD0, 0xF0}, "an undefined shift"},
    {"test al, 5 (F6 /1)", {0xF6, 0xC8, 0x05}, "an undefined TEST alias"},
    {"lea ax, ax", {0x8D, 0xC0}, "LEA, LES or LDS of a register"},
    {"mov al, [80h]", {0xA0, 0x80, 0x00}, nullptr},
    {"mov al, es:[84h]", {0x26, 0xA0, 0x84, 0x00}, nullptr},
    {"mov bl, [bx]", {0x8A, 0x1F}, nullptr},
    {"mov bh, 0", {0xB7, 0x00}, nullptr},
    {"mov es, ax", {0x8E, 0xC0}, nullptr},
    {"mov ax, cs", {0x8C, 0xC8}, nullptr},
    {"push es", {0x06}, nullptr},
    {"shr ax, 1", {0xD1, 0xE8}, nullptr},
    {"shr ax, cl", {0xD3, 0xE8}, nullptr},
    {"xlat", {0xD7}, nullptr},
    {"rep movsb", {0xF3, 0xA4}, nullptr},
    {"lea si, [bx+1]", {0x8D, 0x77, 0x01}, nullptr},
    {"les bx, [0]", {0xC4, 0x1E, 0x00, 0x00}, nullptr},
    {"jcxz", {0xE3, 0x00}, nullptr},
    {"int 21h", {0xCD, 0x21}, nullptr},
    {"cld", {0xFC}, nullptr},
};

class Instruction : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(Instruction, IsRefusedExactlyWhenAn8086LacksIt) {
    const InstructionCase& c = GetParam();
    const char* why = check8086::not_on_8086(c.bytes.data(), c.bytes.size());
    if (c.why_start == nullptr) {
        EXPECT_EQ(why, nullptr) << why;
    } else {
        ASSERT_NE(why, nullptr);
        EXPECT_EQ(std::string(why).rfind(c.why_start, 0), 0u) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, Instruction, ::testing::ValuesIn(instruction_cases));

// --- the walk --------------------------------------------------------------

constexpr uint16_t origin = 0x100;

struct WalkCase {
    const char* what;
    std::vector<uint8_t> code;   // at origin, entered there
    std::vector<uint16_t> at;    // where the findings are, in order
    const char* first_why;       // the start of the first finding's reason
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.what; }

const WalkCase walk_cases[] = {
    {"terminate", {0xB8, 0x00, 0x4C, 0xCD, 0x21}, {}, nullptr},
    {"terminate, then the linker's NOP fill", {0xB4, 0x4C, 0xCD, 0x21, 0x90, 0x90}, {}, nullptr},
    {"both ways of a branch",
     // jz +2; inc ecx; mov ax, 4C00h; int 21h
     {0x74, 0x02, 0x66, 0x41, 0xB8, 0x00, 0x4C, 0xCD, 0x21}, {0x102}, "the operand-size prefix"},
    {"into a call and back",
     // call +5; mov ax, 4C00h; int 21h; push 40h; ret
     {0xE8, 0x05, 0x00, 0xB8, 0x00, 0x4C, 0xCD, 0x21, 0x6A, 0x40, 0xC3}, {0x108}, "PUSH of an immediate"},
    {"a jump over data",
     // jmp +4; (movzx esp, sp); mov ax, 4C00h; int 21h
     {0xEB, 0x04, 0x66, 0x0F, 0xB7, 0xE4, 0xB8, 0x00, 0x4C, 0xCD, 0x21}, {0x102}, "4 bytes that no path"},
    {"code after the terminate", {0xB8, 0x00, 0x4C, 0xCD, 0x21, 0x66, 0x90}, {0x105}, "2 bytes that no path"},
    {"AL loaded after AH: still the terminate", {0xB4, 0x4C, 0xB0, 0x00, 0xCD, 0x21}, {}, nullptr},
    {"AH changed before the INT: the path goes on",
     // mov ah, 4Ch; mov al, 0; mov ah, 9; int 21h, then off the end
     {0xB4, 0x4C, 0xB0, 0x00, 0xB4, 0x09, 0xCD, 0x21}, {0x106}, "the code runs on past the end"},
    {"AX loaded from memory before the INT",
     // mov ax, 4C00h; mov ax, [0]; int 21h, then off the end
     {0xB8, 0x00, 0x4C, 0xA1, 0x00, 0x00, 0xCD, 0x21}, {0x106}, "the code runs on past the end"},
    {"an indirect jump", {0xFF, 0xE0}, {0x100}, "an indirect jump"},
    {"an indirect call", {0xFF, 0xD3, 0xB4, 0x4C, 0xCD, 0x21}, {0x100}, "an indirect call"},
    {"a far jump", {0xEA, 0x00, 0x00, 0x00, 0xF0}, {0x100}, "a far transfer"},
    {"a jump out of the section", {0xEB, 0x80}, {0x100}, "a transfer out of the code section"},
    {"an instruction cut off by the end", {0xB4, 0x4C, 0xB8, 0x00}, {0x102}, "bytes that decode as no instruction"},
    {"no x86 has it", {0xFE, 0xF8}, {0x100}, "bytes that decode as no instruction"},
    {"a loop back", {0xB9, 0x03, 0x00, 0xE2, 0xFE, 0xC3}, {}, nullptr},
};

class CodeWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CodeWalk, FindsWhatAPathFromTheEntryReachesAndCannotVouchFor) {
    const WalkCase& c = GetParam();
    const Walk walk = check8086::walk_code(CodeSection{origin, c.code}, origin);
    std::vector<uint16_t> at;
    for (const Finding& finding : walk.findings) at.push_back(finding.address);
    EXPECT_EQ(at, c.at);
    if (c.first_why != nullptr && !walk.findings.empty()) {
        const std::string& why = walk.findings[0].why;
        EXPECT_EQ(why.rfind(c.first_why, 0), 0u) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Code, CodeWalk, ::testing::ValuesIn(walk_cases));

TEST(CodeWalk, AnEntryOutsideTheSectionIsAFinding) {
    const Walk walk = check8086::walk_code(CodeSection{origin, {0xC3}}, 0x0FF);
    ASSERT_EQ(walk.findings.size(), 1u);
    EXPECT_EQ(walk.findings[0].why, "the entry lies outside the code section");
}

}  // namespace
