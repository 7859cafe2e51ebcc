// Which processor an instruction first appeared on, read from its bytes as
// a 16-bit real-mode program has them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace emulator {

// In order of the processors; x87 stands apart, as a coprocessor exists for
// every one of them and none can be assumed.
enum class CpuLevel : uint8_t { i8086, i186, i286, i386, above_386, x87 };

const char* cpu_level_name(CpuLevel level);

// True when a processor of the floor's generation, without a coprocessor,
// lacks the instruction.
bool beyond_floor(CpuLevel level, CpuLevel floor);

// True when neither an 8086 nor a 286 has the instruction: operand or
// address size prefixes, FS and GS, the 386 two-byte opcodes, and all later.
bool needs_386(CpuLevel level);

// bytes: one whole instruction, prefixes included (at most 15 bytes).
CpuLevel instruction_level(const uint8_t* bytes, size_t size);

// True for MOV SS, POP SS and LSS: the instructions that load SS.
bool loads_stack_segment(const uint8_t* bytes, size_t size);

}  // namespace emulator
