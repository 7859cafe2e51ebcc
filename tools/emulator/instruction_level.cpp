#include "instruction_level.h"

namespace emulator {
namespace {

CpuLevel later(CpuLevel a, CpuLevel b) { return uint8_t(a) > uint8_t(b) ? a : b; }

uint8_t reg_field(uint8_t modrm) { return (modrm >> 3) & 7; }
bool register_form(uint8_t modrm) { return (modrm >> 6) == 3; }

// The opcodes after 0Fh. An 8086 read 0Fh as POP CS; the 286 made it the
// escape to its protected-mode instructions, the 386 filled most of the rest.
CpuLevel two_byte_level(uint8_t opcode, uint8_t modrm) {
    switch (opcode) {
    case 0x00:  // sldt, str, lldt, ltr, verr, verw
    case 0x02:  // lar
    case 0x03:  // lsl
    case 0x05:  // loadall (286)
    case 0x06:  // clts
        return CpuLevel::i286;
    case 0x01:  // sgdt .. lmsw; /7 and the register forms of /0../3 came later
        if (reg_field(modrm) == 7 || reg_field(modrm) == 5) return CpuLevel::above_386;
        if (register_form(modrm) && reg_field(modrm) < 4) return CpuLevel::above_386;
        return CpuLevel::i286;
    case 0x07:  // loadall (386)
    case 0x20: case 0x21: case 0x22: case 0x23:  // mov to and from CRn, DRn
    case 0x24: case 0x26:                        // mov to and from TRn
    case 0xA0: case 0xA1: case 0xA8: case 0xA9:  // push and pop FS, GS
    case 0xA3: case 0xAB: case 0xB3: case 0xBB:  // bt, bts, btr, btc
    case 0xA4: case 0xA5: case 0xAC: case 0xAD:  // shld, shrd
    case 0xAF:                                   // imul r, r/m
    case 0xB2: case 0xB4: case 0xB5:             // lss, lfs, lgs
    case 0xB6: case 0xB7: case 0xBE: case 0xBF:  // movzx, movsx
    case 0xBC: case 0xBD:                        // bsf, bsr
        return CpuLevel::i386;
    case 0xBA:  // bt .. btc with an immediate; /0../3 undefined
        return reg_field(modrm) >= 4 ? CpuLevel::i386 : CpuLevel::above_386;
    default:
        if (opcode >= 0x80 && opcode <= 0x9F) return CpuLevel::i386;  // jcc near, setcc
        return CpuLevel::above_386;  // cpuid, bswap, cmpxchg, xadd, cmov, rdtsc, ...
    }
}

CpuLevel one_byte_level(uint8_t opcode, uint8_t modrm) {
    switch (opcode) {
    case 0x60: case 0x61:              // pusha, popa
    case 0x62:                         // bound
    case 0x68: case 0x6A:              // push immediate
    case 0x69: case 0x6B:              // imul with an immediate
    case 0x6C: case 0x6D: case 0x6E: case 0x6F:  // ins, outs
    case 0xC0: case 0xC1:              // shifts by an immediate
    case 0xC8: case 0xC9:              // enter, leave
        return CpuLevel::i186;
    case 0x63:                         // arpl
        return CpuLevel::i286;
    case 0xF1:                         // icebp, undocumented
        return CpuLevel::i386;
    case 0x8C: case 0x8E:              // mov to and from a segment register
        if (reg_field(modrm) == 4 || reg_field(modrm) == 5) return CpuLevel::i386;  // FS, GS
        if (reg_field(modrm) > 5) return CpuLevel::above_386;  // no such register
        return CpuLevel::i8086;
    default:
        if (opcode >= 0xD8 && opcode <= 0xDF) return CpuLevel::x87;
        return CpuLevel::i8086;
    }
}

bool is_386_prefix(uint8_t byte) { return byte == 0x64 || byte == 0x65 || byte == 0x66 || byte == 0x67; }

bool is_8086_prefix(uint8_t byte) {
    return byte == 0x26 || byte == 0x2E || byte == 0x36 || byte == 0x3E || byte == 0xF0 || byte == 0xF2 ||
           byte == 0xF3;
}

size_t prefix_bytes(const uint8_t* bytes, size_t size) {
    size_t at = 0;
    while (at != size && (is_386_prefix(bytes[at]) || is_8086_prefix(bytes[at]))) ++at;
    return at;
}

}  // namespace

const char* cpu_level_name(CpuLevel level) {
    switch (level) {
    case CpuLevel::i8086: return "8086";
    case CpuLevel::i186: return "186";
    case CpuLevel::i286: return "286";
    case CpuLevel::i386: return "386";
    case CpuLevel::above_386: return "beyond 386";
    case CpuLevel::x87: return "x87";
    }
    return "?";
}

bool beyond_floor(CpuLevel level, CpuLevel floor) {
    return level == CpuLevel::x87 || uint8_t(level) > uint8_t(floor);
}

bool needs_386(CpuLevel level) {
    return level == CpuLevel::i386 || level == CpuLevel::above_386;
}

CpuLevel instruction_level(const uint8_t* bytes, size_t size) {
    const size_t at = prefix_bytes(bytes, size);
    CpuLevel level = CpuLevel::i8086;
    for (size_t i = 0; i != at; ++i)
        if (is_386_prefix(bytes[i])) level = CpuLevel::i386;  // FS, GS, operand size, address size
    if (at == size) return level;
    const auto byte_after = [&](size_t offset) -> uint8_t {
        return at + offset < size ? bytes[at + offset] : 0;
    };
    if (bytes[at] == 0x0F) return later(level, two_byte_level(byte_after(1), byte_after(2)));
    return later(level, one_byte_level(bytes[at], byte_after(1)));
}

bool loads_stack_segment(const uint8_t* bytes, size_t size) {
    const size_t at = prefix_bytes(bytes, size);
    if (at + 1 > size) return false;
    if (bytes[at] == 0x17) return true;  // pop ss
    if (at + 2 > size) return false;
    if (bytes[at] == 0x8E) return reg_field(bytes[at + 1]) == 2;  // mov ss
    return bytes[at] == 0x0F && bytes[at + 1] == 0xB2;             // lss
}

}  // namespace emulator
