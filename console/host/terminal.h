// The terminals a run uses: standard input's, kept in raw mode while the
// program runs so that every key reaches it as bytes, and the controlling
// terminal, where the video BIOS services draw.
#pragma once

// Opens the controlling terminal, puts standard input's terminal in raw
// mode and makes the ending signals restore it. Called once, at start.
void prepare_terminal();

// Puts standard input's terminal back as it was found. Async-signal-safe.
void restore_terminal();

bool input_is_terminal();

// A descriptor of the controlling terminal, or -1 when there is none.
int controlling_terminal();
