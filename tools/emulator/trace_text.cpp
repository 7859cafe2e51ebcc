/*
 * Turns a recorded run into text by walking its calls in order and adding a line on how it ended.
 * Each line starts with the interrupt and function number, then a branch chosen by that pair adds
 * the registers worth showing, inputs from the state before the call and results from the state
 * after it. Nothing is kept between calls, so equal results give equal text.
 */
#include "trace_text.h"

#include "hex_text.h"

namespace emulator {
namespace {

// On carry AX holds the DOS error code; on success the caller appends whichever register carries
// the result.
std::string registers_after(const ServiceCall& call) {
    return (call.out.flags & carry_flag) ? " -> CF=1 AX=" + hex_word(call.out.ax) : " -> CF=0";
}

}  // namespace

const char* run_end_name(RunEnd end) {
    switch (end) {
    case RunEnd::exited: return "exited";
    case RunEnd::unhandled_service: return "unhandled service";
    case RunEnd::cpu_exception: return "CPU exception";
    case RunEnd::invalid_opcode: return "invalid opcode";
    case RunEnd::not_on_processor: return "not on the processor";
    case RunEnd::instruction_limit: return "instruction limit";
    case RunEnd::idle_poll_limit: return "idle-poll limit";
    case RunEnd::load_error: return "load error";
    case RunEnd::emulator_error: return "emulator error";
    }
    // No default above, so a compiler that checks enum switches can report an enumerator without a
    // name.
    return "?";
}

std::string describe_call(const ServiceCall& call) {
    const Registers& in = call.in;
    const Registers& out = call.out;
    std::string line = "INT " + hex_byte(call.vector) + "h AH=" + hex_byte(call.function()) + "h";
    if (call.is(0x21, 0x06)) {
        line += " DL=" + hex_byte(low_byte(in.dx)) + "h";
        // DL=FFh asks for a key, and ZF=1 means none was ready; any other DL is a character to
        // write, with no result shown.
        if (low_byte(in.dx) == 0xFF)
            line += (out.flags & zero_flag) ? " -> ZF=1" : " -> ZF=0 AL=" + hex_byte(low_byte(out.ax));
    } else if (call.is(0x21, 0x40)) {
        line += " BX=" + hex_word(in.bx) + " CX=" + hex_word(in.cx) + " bytes=" + hex_bytes(call.bytes.data(), call.bytes.size());
        line += registers_after(call);
        // AX is the count of bytes written, which may be less than CX.
        if (!(out.flags & carry_flag)) line += " AX=" + hex_word(out.ax);
    } else if (call.is(0x21, 0x44)) {
        line += " AL=" + hex_byte(low_byte(in.ax)) + "h BX=" + hex_word(in.bx) + registers_after(call);
        if (!(out.flags & carry_flag))
            line += low_byte(in.ax) == 0x06 ? " AL=" + hex_byte(low_byte(out.ax)) : " DX=" + hex_word(out.dx);
    } else if (call.is(0x21, 0x4A)) {
        line += " ES=" + hex_word(in.es) + " BX=" + hex_word(in.bx) + registers_after(call);
        // A failed resize returns in BX the largest size possible, so error 8 reads "-> CF=1
        // AX=0008 BX=" and that size.
        if (out.flags & carry_flag) line += " BX=" + hex_word(out.bx);
    } else if (call.is(0x21, 0x4C)) {
        line += " AL=" + hex_byte(low_byte(in.ax)) + "h";
    } else if (call.is(0x10, 0x0F)) {
        line += " -> AL=" + hex_byte(low_byte(out.ax)) + "h AH=" + hex_byte(high_byte(out.ax)) +
                "h BH=" + hex_byte(high_byte(out.bx)) + "h";
    } else if (call.is(0x10, 0x12)) {
        line += " BL=" + hex_byte(low_byte(in.bx)) + "h -> BX=" + hex_word(out.bx) + " CX=" + hex_word(out.cx);
    } else if (call.is(0x10, 0x06)) {
        line += " AL=" + hex_byte(low_byte(in.ax)) + "h BH=" + hex_byte(high_byte(in.bx)) + "h CX=" + hex_word(in.cx) +
                " DX=" + hex_word(in.dx);
    } else if (call.is(0x10, 0x02)) {
        line += " BH=" + hex_byte(high_byte(in.bx)) + "h DX=" + hex_word(in.dx);
    } else {
        // A service without a branch above lands here and is marked unhandled, so a newly
        // supported one needs its own branch.
        line += " AX=" + hex_word(in.ax) + " BX=" + hex_word(in.bx) + " CX=" + hex_word(in.cx) + " DX=" + hex_word(in.dx) +
                " (unhandled)";
    }
    return line;
}

std::string trace_text(const RunResult& result) {
    std::string text;
    for (const ServiceCall& call : result.calls) text += describe_call(call) + "\n";
    // A run without calls gives this line alone.
    return text + "end: " + run_end_name(result.end) + ": " + result.message + "\n";
}

}  // namespace emulator
