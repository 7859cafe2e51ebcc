/*
 * Judges a single instruction by its bytes and returns the first reason against it. not_on_8086()
 * goes through the prefixes, then asks opcode_lacked() about the opcode and modrm_lacked() about
 * the byte after it. That order matters, as each step assumes the one before found nothing. The
 * reasons are string literals, so a caller may keep the pointer.
 */
#include "not_on_8086.h"

namespace check8086 {
namespace {

// Tells the loop in not_on_8086() which bytes to step over. The first byte that is in neither this
// list nor prefix_lacked() is taken as the opcode.
bool is_8086_prefix(uint8_t byte) {
    switch (byte) {
    case 0x26: case 0x2E: case 0x36: case 0x3E:  // ES, CS, SS, DS overrides
    case 0xF0: case 0xF2: case 0xF3:              // lock, repne, rep
        return true;
    default:
        return false;
    }
}

// An 8086 takes 60h-6Fh as further conditional jumps, so a 386 prefix there
// changes the flow of the code, not just the size of an operand.
const char* prefix_lacked(uint8_t byte) {
    switch (byte) {
    case 0x64: return "the FS override (64h) is the 386's";
    case 0x65: return "the GS override (65h) is the 386's";
    case 0x66: return "the operand-size prefix (66h) is the 386's";
    case 0x67: return "the address-size prefix (67h) is the 386's";
    default: return nullptr;
    }
}

// Refuses an opcode whatever its operands are; those with only some undefined forms are left to
// modrm_lacked(). Two-byte opcodes all end here at 0Fh, so the later step deals with one-byte
// opcodes only.
const char* opcode_lacked(uint8_t opcode) {
    switch (opcode) {
    case 0x0F: return "a 0Fh opcode: an 8086 runs 0Fh as POP CS";
    case 0x60: case 0x61: return "PUSHA and POPA are the 186's";
    case 0x62: return "BOUND is the 186's";
    case 0x63: return "ARPL is the 286's";
    case 0x68: case 0x6A: return "PUSH of an immediate is the 186's";
    case 0x69: case 0x6B: return "IMUL with an immediate is the 186's";
    case 0x6C: case 0x6D: case 0x6E: case 0x6F: return "INS and OUTS are the 186's";
    case 0xC0: case 0xC1: return "a shift or rotate by an immediate count is the 186's";
    case 0xC8: return "ENTER is the 186's";
    case 0xC9: return "LEAVE is the 186's";
    case 0xD6: return "SALC (D6h) is undocumented";
    case 0xF1: return "F1h is undocumented (ICEBP on a 386)";
    default: break;
    }
    if (opcode >= 0xD8 && opcode <= 0xDF) return "a coprocessor instruction: no 8087 can be assumed";
    return nullptr;
}

// Opcodes whose ModRM byte's reg field picks the instruction, and the
// values of it that no 8086 defines.
const char* modrm_lacked(uint8_t opcode, uint8_t modrm) {
    // ModRM is mod (2 bits), reg (3) and r/m (3). In F7 C8, C8h is 11 001 000: reg is 1, the TEST
    // alias, and mod 3 means a register operand.
    const uint8_t reg = (modrm >> 3) & 7;
    const bool register_operand = (modrm >> 6) == 3;
    switch (opcode) {
    case 0x8C:
    case 0x8E:
        // 8Ch stores a segment register and 8Eh loads one. Reading CS with 8Ch is allowed; only
        // the load is refused below.
        if (reg >= 4) return "a segment register beyond ES, CS, SS and DS (FS and GS are the 386's)";
        if (opcode == 0x8E && reg == 1) return "MOV CS: only an 8086 loads CS that way, no later processor";
        return nullptr;
    case 0x8D: case 0xC4: case 0xC5:
        // These three work on a memory operand's address, which a register does not have.
        return register_operand ? "LEA, LES or LDS of a register is undefined" : nullptr;
    case 0x8F: case 0xC6: case 0xC7:
        return reg != 0 ? "an undefined encoding (ModRM reg field other than 0)" : nullptr;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3:
        return reg == 6 ? "an undefined shift (ModRM reg field 6)" : nullptr;
    case 0xF6: case 0xF7:
        return reg == 1 ? "an undefined TEST alias (ModRM reg field 1)" : nullptr;
    case 0xFE:
        // FEh defines only INC and DEC of a byte, whereas FFh goes on with calls, jumps and PUSH
        // up to 6.
        return reg >= 2 ? "an undefined encoding (FEh with ModRM reg field 2 to 7)" : nullptr;
    case 0xFF:
        return reg == 7 ? "an undefined encoding (FFh with ModRM reg field 7)" : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

// For 26 8E E0 the loop steps over 26h, 8Eh passes as an opcode, and E0h has reg 4, so the segment
// register is refused.
const char* not_on_8086(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    for (; at != size; ++at) {
        if (const char* why = prefix_lacked(bytes[at])) return why;
        if (!is_8086_prefix(bytes[at])) break;
    }
    // Also the answer for a size of 0.
    if (at == size) return "prefixes without an instruction";
    const uint8_t opcode = bytes[at];
    if (const char* why = opcode_lacked(opcode)) return why;
    // Without a following byte, 0 stands in, which no case refuses. For an opcode that has no
    // ModRM byte the value is ignored.
    return modrm_lacked(opcode, at + 1 < size ? bytes[at + 1] : 0);
}

}  // namespace check8086
