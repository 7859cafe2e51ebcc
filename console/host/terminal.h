// The terminals a run uses: standard input's, kept in raw mode while the
// program runs so that every key reaches it as bytes, and the controlling
// terminal, where the video BIOS services draw.
#pragma once

// Opens the controlling terminal, puts standard input's terminal in raw
// mode and catches the signals that end or stop the process, so that each
// puts the modes back first; a continue sets raw mode again. Started in the
// background, it waits stopped until the job is in the foreground. Called
// once, at start.
void prepare_terminal();

// Puts standard input's terminal back as it was found, for good: every
// signal is blocked from here on, so call it only just before the end.
void restore_terminal();

bool input_is_terminal();

// Whether standard input's terminal sends UTF-8 (IUTF8), so that a
// character may be more than one byte.
bool input_is_utf8();

// A descriptor of the controlling terminal, or -1 when there is none or
// it takes no escape sequences (TERM dumb, empty or unset).
int controlling_terminal();
