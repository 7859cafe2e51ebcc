// The program's own logic: announce, prompt, wait for one key, close.
#include "console/console.h"

#ifndef PROGRAM_NUMBER
#error "PROGRAM_NUMBER (1, 2 or 3) is set by the build"
#endif
static_assert(PROGRAM_NUMBER >= 1 && PROGRAM_NUMBER <= 3, "there are three programs");

#define DIGIT_TEXT(number) #number
// Expands its argument before DIGIT_TEXT quotes it: with PROGRAM_NUMBER 2 this gives "2", where
// DIGIT_TEXT alone would give "PROGRAM_NUMBER".
#define PROGRAM_DIGIT(number) DIGIT_TEXT(number)

namespace {

constexpr TextValue announce_text =
    literal_text("NOW EXECUTING PROGRAM" PROGRAM_DIGIT(PROGRAM_NUMBER) " ");
constexpr TextValue prompt_text = literal_text("PRESS ANY KEY TO CONTINUE -->");
constexpr TextValue empty_text = literal_text("");

}  // namespace

void run_sequence() {
    clear_screen();
    write_text(announce_text);
    write_line(command_tail());
    write_line(empty_text);
    write_text(prompt_text);
    // Zero means no key yet, so the loop polls until a nonzero code arrives; which key it was is
    // ignored.
    KeyCode key = 0;
    while (key == 0) key = poll_key();
    write_line(empty_text);
    write_line(empty_text);
    // Must not return, because run_sequence is declared noreturn.
    end_program();
}
