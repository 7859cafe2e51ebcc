// What each hosted layer (console/host, console/windows) supplies from its
// own OS. The DOS and BIOS behaviour above it, the same on every OS, is
// console/hosted's: the pending bytes of a key, the end of input, the
// device information word, the screen's geometry and clipping.
#pragma once

#include <stdint.h>

// A key as DOS direct console input gives it, byte after byte: a
// character, 00h and a scan code, or the bytes of a character that takes
// several in its code page.
struct KeyBytes {
    uint8_t bytes[4];
    uint8_t count;  // 1..4 when a key came
};

enum class KeyArrival : uint8_t {
    key,      // key holds it
    nothing,  // no key is waiting now
    ended,    // no key can ever come: every later poll gives 1Ah
};

// The next key of standard input, without waiting, unless after_empty_poll
// says the last poll found nothing: then it may block until a key can be
// there, but returns within a bound, since the program polls on. Once it
// has said ended it is not called again.
KeyArrival next_key(bool after_empty_poll, KeyBytes& key);

enum class HandleKind : uint8_t {
    file,      // more input cannot come once it is read
    device,    // a terminal, a console, a pipe, NUL: more may still come
    not_open,
};

HandleKind handle_kind(uint16_t handle);

enum class InputReadiness : uint8_t {
    ready,      // a byte can be read at once
    not_ready,  // a file at its end, or a device with nothing waiting
    not_open,
};

// Whether a read of the handle would find a byte now; it never waits.
InputReadiness input_readiness(uint16_t handle);

struct ScreenSize {
    unsigned rows;
    unsigned columns;
};

// False when there is no screen to draw on. A screen whose size cannot be
// found leaves size as it was given.
bool screen_size(ScreenSize& size);

// Rows top..bottom and columns left..right, within the screen.
struct CellArea {
    unsigned top, left, bottom, right;
};

void blank_cells(const CellArea& area, uint8_t attribute);

// Page 0's cursor; the position may lie outside the screen.
void move_cursor(uint8_t row, uint8_t column);
