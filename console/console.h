// The console services that the program sequence is written against:
// process start-up and termination, text output, screen clearing, the
// command tail and keyboard polling. None of them reports a failure; each
// absorbs its own.
#pragma once

#include <stdint.h>

// A byte string in the console's 8-bit character set, without terminator.
// Literal texts are constants; a temporary is made by a console service and
// released by the write_text that writes it.
struct TextValue {
    uint16_t length;
    bool temporary;
    const char* bytes;
};

// A literal text, without the string literal's terminator.
template <uint16_t size>
constexpr TextValue literal_text(const char (&bytes)[size]) {
    return {size - 1, false, bytes};
}

// 0: no key waiting; 1..255: an ordinary key's character code;
// -1..-255: the negated scan code of an extended key; -256: the pair 00h
// 00h (Ctrl-Break's buffer word, or a redirected input that gives zeros at
// its end). When standard input is a file with nothing left, no key can
// come, and the code is 1Ah, DOS's end-of-file character (Ctrl-Z).
using KeyCode = int16_t;
constexpr KeyCode no_key = 0;
constexpr KeyCode zero_pair_key = -256;
constexpr KeyCode end_of_input_key = 0x1A;

// Entered once the platform has prepared the process; gives back unused
// memory and runs the sequence. C linkage: the DOS start-up, in assembly,
// jumps to it.
extern "C" [[noreturn]] void start_up();
[[noreturn]] void end_program();

// The program's own logic, which start_up hands control to: defined by the
// program, not by the console. It ends the process itself and never
// returns.
[[noreturn]] void run_sequence();

void write_text(const TextValue& value);
void write_line(const TextValue& value);
void clear_screen();
TextValue command_tail();
KeyCode poll_key();
