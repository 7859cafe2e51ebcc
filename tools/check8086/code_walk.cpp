/*
 * Follows every path through a code section from its entry and gathers the findings along the way.
 * run() puts the entry on a stack of pending paths and follow() walks each one in a straight line,
 * pushing branch targets through branch_to() as it meets them. Two arrays with an element per byte
 * are shared: arrived_ holds what was known of AH where an instruction began, which ends loops,
 * and reached_ marks decoded bytes. Only when the stack is empty can report_unreached() read
 * reached_; finish() then sorts the findings and moves them out, so a Walker serves for one run.
 */
#include "code_walk.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <tuple>

#include "not_on_8086.h"

namespace check8086 {
namespace {

// What the walk knows of AH where a path arrives: a value, or nothing.
constexpr int ah_unknown = -1;
// Lies outside 0 to 255 and differs from ah_unknown, so one int can tell a known value, an unknown
// one and an address no path has come to.
constexpr int not_visited = -2;

constexpr uint8_t nop_opcode = 0x90;
// Limits what is shown for findings that have no decoded instruction, whose run of bytes may be
// long.
constexpr size_t bytes_shown = 4;

bool is_prefix(uint8_t byte) {
    switch (byte) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: case 0x66: case 0x67:
    case 0xF0: case 0xF2: case 0xF3:
        return true;
    default:
        return false;
    }
}

// ah may be ah_unknown, which equals none of the three functions. Such an INT 21h is taken to
// return, so the walk goes on and checks what follows it.
bool terminates(uint8_t vector, int ah) {
    if (vector == 0x20 || vector == 0x27) return true;  // terminate, terminate and stay resident
    return vector == 0x21 && (ah == 0x00 || ah == 0x31 || ah == 0x4C);
}

std::string text_of(const cs_insn& insn) {
    std::string text = insn.mnemonic;
    if (insn.op_str[0] != 0) text += std::string(" ") + insn.op_str;
    return text;
}

// Holds the Capstone handle and one instruction buffer for the whole walk. It keeps only a
// reference to the code section, which must outlive it.
class Walker {
public:
    explicit Walker(const CodeSection& code)
        : code_(code), arrived_(code.bytes.size(), not_visited), reached_(code.bytes.size(), false) {}

    // The instruction is freed before the handle is closed. Both are tested because run() can
    // return before either was obtained.
    ~Walker() {
        if (insn_) cs_free(insn_, 1);
        if (opened_) cs_close(&handle_);
    }

    Walk run(uint16_t entry) {
        // Detail must be on before anything is decoded: branch_to() reads operands from it, and
        // cs_regs_access() needs it as well.
        opened_ = cs_open(CS_ARCH_X86, CS_MODE_16, &handle_) == CS_ERR_OK;
        if (!opened_ || cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON) != CS_ERR_OK) {
            add(entry, {}, "", "Capstone could not be opened");
            return finish();
        }
        // Has to follow the detail option, since Capstone gives the buffer room for details only
        // when that is already on.
        insn_ = cs_malloc(handle_);
        if (!inside(entry)) {
            add(entry, {}, "", "the entry lies outside the code section");
            return finish();
        }
        pending_.push_back({entry, ah_unknown});
        while (!pending_.empty()) {
            const Pending next = pending_.back();
            pending_.pop_back();
            follow(next.address, next.ah);
        }
        report_unreached();
        return finish();
    }

private:
    struct Pending {
        uint16_t address;
        int ah;
    };

    // Takes 32 bits so that an address just beyond FFFFh counts as outside instead of wrapping
    // round to the segment's start.
    bool inside(uint32_t address) const {
        return address >= code_.address && address < code_.address + code_.bytes.size();
    }

    // Holds only for an address that inside() accepts; follow() and branch_to() test each one
    // before it gets here.
    size_t offset_of(uint16_t address) const { return size_t(address - code_.address); }

    void add(uint16_t address, std::vector<uint8_t> bytes, std::string instruction, std::string why) {
        walk_.findings.push_back({address, std::move(bytes), std::move(instruction), std::move(why)});
    }

    void add(const cs_insn& insn, std::string why) {
        add(uint16_t(insn.address), std::vector<uint8_t>(insn.bytes, insn.bytes + insn.size), text_of(insn),
            std::move(why));
    }

    // A path is walked from an address once, and once more if it is
    // reached again with AH known differently: then with AH unknown.
    // Returns what AH holds for the walk, or not_visited when it is done.
    int arrive(uint16_t address, int ah) {
        // An entry moves only from not_visited to a value to ah_unknown, so no address is walked
        // more than twice and loops end. If a path arrives with AH = 4Ch and another with 09h, the
        // second walks on with AH unknown; a third with 30h stops at once.
        int& before = arrived_[offset_of(address)];
        if (before == not_visited) return before = ah;
        if (before == ah_unknown || before == ah) return not_visited;
        return before = ah_unknown;
    }

    // Only queues the target. The caller decides whether the path also goes on after the
    // instruction.
    void branch_to(const cs_insn& insn, int ah) {
        const cs_x86& x86 = insn.detail->x86;
        if (x86.op_count != 1 || x86.operands[0].type != X86_OP_IMM) {
            add(insn, "a transfer whose target the walk cannot read");
            return;
        }
        // A near branch stays in its segment, so only the low 16 bits of the target count.
        const uint32_t target = uint32_t(x86.operands[0].imm) & 0xFFFF;
        if (!inside(target)) {
            add(insn, "a transfer out of the code section");
            return;
        }
        pending_.push_back({uint16_t(target), ah});
    }

    // at is the opcode's index after any prefixes. A known AH is what lets terminates() recognise
    // the end of a program.
    int ah_after(const cs_insn& insn, uint8_t opcode, size_t at, int ah) {
        if (opcode == 0xB4 && at + 1 < insn.size) return insn.bytes[at + 1];  // mov ah, imm8
        // The immediate is stored low byte first: B8 00 4C is MOV AX, 4C00h, and byte 2 gives AH =
        // 4Ch. With a prefix the layout may differ, so that form falls through to the register
        // check and AH becomes unknown.
        if (opcode == 0xB8 && at == 0 && insn.size == 3) return insn.bytes[2];  // mov ax, imm16
        cs_regs read, written;
        uint8_t read_count = 0, written_count = 0;
        // Any other instruction keeps AH unless Capstone lists AH, AX or EAX as written, so MOV
        // AL, 1 leaves it known. If Capstone cannot say, AH counts as lost.
        if (cs_regs_access(handle_, &insn, read, &read_count, written, &written_count) != CS_ERR_OK)
            return ah_unknown;
        for (uint8_t i = 0; i != written_count; ++i)
            if (written[i] == X86_REG_AH || written[i] == X86_REG_AX || written[i] == X86_REG_EAX)
                return ah_unknown;
        return ah;
    }

    // Walks until the path ends or joins one already walked with the same knowledge of AH. Each
    // round handles one instruction at address, with ah as it is before that instruction runs.
    void follow(uint16_t address, int ah) {
        for (;;) {
            ah = arrive(address, ah);
            if (ah == not_visited) return;
            const size_t offset = offset_of(address);
            // cs_disasm_iter() advances the pointer, size and pc it is given, so these are fresh
            // copies in each round. size runs to the section's end, which is why an instruction
            // cut off there fails to decode.
            const uint8_t* bytes = code_.bytes.data() + offset;
            size_t size = code_.bytes.size() - offset;
            uint64_t pc = address;
            if (!cs_disasm_iter(handle_, &bytes, &size, &pc, insn_)) {
                // The bytes shown are this finding's, not unreached ones.
                const size_t shown = std::min(bytes_shown, code_.bytes.size() - offset);
                std::fill(reached_.begin() + long(offset), reached_.begin() + long(offset + shown), true);
                add(address, std::vector<uint8_t>(code_.bytes.begin() + long(offset),
                                                  code_.bytes.begin() + long(offset + shown)),
                    "", "bytes that decode as no instruction, or one cut off by the section's end");
                return;
            }
            // The buffer is reused by the next decode, so nothing may keep this reference; add()
            // copies what a finding needs.
            const cs_insn& insn = *insn_;
            // Marks operand bytes too, or report_unreached() would list them as never reached.
            std::fill(reached_.begin() + long(offset), reached_.begin() + long(offset + insn.size), true);
            // A finding does not end the path: the walk goes on by the 386's reading, so one run
            // shows later findings as well.
            if (const char* why = not_on_8086(insn.bytes, insn.size)) add(insn, why);

            // Stops at the last byte at the latest, so the opcode read below is always within the
            // instruction.
            size_t at = 0;
            while (at + 1 < insn.size && is_prefix(insn.bytes[at])) ++at;
            const uint8_t opcode = insn.bytes[at];
            // The ModRM reg field, bits 3 to 5. It is computed for any opcode but used only for
            // FFh, where 2 and 3 are calls and 4 and 5 are jumps.
            const uint8_t reg = at + 1 < insn.size ? (insn.bytes[at + 1] >> 3) & 7 : 0;
            const bool two_byte = opcode == 0x0F && at + 1 < insn.size;
            const uint8_t second = two_byte ? insn.bytes[at + 1] : 0;

            if ((opcode >= 0x70 && opcode <= 0x7F) || (opcode >= 0xE0 && opcode <= 0xE3) ||
                (two_byte && second >= 0x80 && second <= 0x8F)) {  // jcc, loop, jcxz
                // Both ways keep AH, as neither a conditional jump nor a loop changes it.
                branch_to(insn, ah);
            } else if (opcode == 0xEB || opcode == 0xE9) {  // jmp
                branch_to(insn, ah);
                return;
            } else if (opcode == 0xE8) {  // call: the callee, then what follows it
                // The callee starts with the caller's AH. It may change AH before it returns, so
                // the code after the call starts with nothing known.
                branch_to(insn, ah);
                ah = ah_unknown;
            } else if (opcode == 0xC2 || opcode == 0xC3 || opcode == 0xCA || opcode == 0xCB || opcode == 0xCF) {
                return;  // ret, retf, iret
            } else if (opcode == 0xEA || opcode == 0x9A) {
                add(insn, "a far transfer, which the walk cannot follow");
                if (opcode == 0xEA) return;
                ah = ah_unknown;
            } else if (opcode == 0xFF && (reg == 2 || reg == 3)) {
                add(insn, "an indirect call, which the walk cannot follow");
                ah = ah_unknown;
            } else if (opcode == 0xFF && (reg == 4 || reg == 5)) {
                add(insn, "an indirect jump, which the walk cannot follow");
                return;
            } else if (opcode == 0xCD && at + 1 < insn.size) {  // int n
                if (terminates(insn.bytes[at + 1], ah)) return;
                // An interrupt service may return a value in AH, so the function number loaded
                // before it no longer counts.
                ah = ah_unknown;
            } else if (opcode == 0xCC || opcode == 0xCE) {  // int 3, into
                ah = ah_unknown;
            } else {
                ah = ah_after(insn, opcode, at, ah);
            }

            // Added in 32 bits: two bytes at FFFEh give 10000h, which is outside, where 16 bits
            // would give 0.
            const uint32_t next = uint32_t(address) + insn.size;
            if (!inside(next)) {
                add(insn, "the code runs on past the end of its section");
                return;
            }
            address = uint16_t(next);
        }
    }

    void report_unreached() {
        // A run starts at an unreached byte that is not a NOP but then takes in NOPs up to the
        // next reached byte. Unreached 90 90 C3 90 is thus one finding of 2 bytes, at the C3.
        for (size_t offset = 0; offset != code_.bytes.size();) {
            if (reached_[offset] || code_.bytes[offset] == nop_opcode) {
                ++offset;
                continue;
            }
            size_t end = offset;
            while (end != code_.bytes.size() && !reached_[end]) ++end;
            const size_t shown = std::min(bytes_shown, end - offset);
            add(uint16_t(code_.address + offset),
                std::vector<uint8_t>(code_.bytes.begin() + long(offset), code_.bytes.begin() + long(offset + shown)),
                "", std::to_string(end - offset) + " bytes that no path from the entry reaches");
            offset = end;
        }
    }

    Walk finish() {
        // Counts addresses, not visits, so an instruction walked twice with different AH counts
        // once.
        for (size_t offset = 0; offset != arrived_.size(); ++offset)
            if (arrived_[offset] != not_visited) ++walk_.instructions;
        std::vector<Finding>& findings = walk_.findings;
        const auto key = [](const Finding& f) { return std::tie(f.address, f.why); };
        // An instruction walked twice leaves the same finding twice. Sorting by address and reason
        // makes such pairs neighbours, which std::unique needs, while two different reasons at one
        // address both stay.
        std::stable_sort(findings.begin(), findings.end(),
                         [&](const Finding& a, const Finding& b) { return key(a) < key(b); });
        findings.erase(std::unique(findings.begin(), findings.end(),
                                   [&](const Finding& a, const Finding& b) { return key(a) == key(b); }),
                       findings.end());
        // A member is not moved on return by itself, so this saves copying the findings and leaves
        // walk_ spent.
        return std::move(walk_);
    }

    const CodeSection& code_;
    csh handle_ = 0;
    bool opened_ = false;
    cs_insn* insn_ = nullptr;
    std::vector<int> arrived_;  // per byte: AH as known where a path began there
    std::vector<bool> reached_;
    // Used as a stack: branch targets still to be walked, each with AH as known at the branch.
    std::vector<Pending> pending_;
    Walk walk_;
};

}  // namespace

Walk walk_code(const CodeSection& code, uint16_t entry) { return Walker(code).run(entry); }

}  // namespace check8086
