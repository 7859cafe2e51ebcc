// The colour text screen at B800:0 and the video fields of the BIOS data
// area, as the video BIOS keeps them. Page 0 is the only page shown.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace emulator {

struct ScreenGeometry {
    uint8_t columns;
    uint8_t rows;
    bool ega_answers;  // INT 10h AH=12h BL=10h answers, and 0040:0084 holds rows-1
};

constexpr uint32_t text_screen_linear = 0xB8000;
constexpr uint32_t text_screen_end = 0xC0000;
constexpr uint32_t bios_rows_minus_one = 0x484;

// Video mode, columns, page size, cursors, active page and, with an EGA,
// rows and character height.
void write_video_bios_data(uint8_t* memory, const ScreenGeometry& geometry);

uint8_t video_mode(const ScreenGeometry& geometry);

struct Cursor {
    uint8_t row;
    uint8_t column;
};
Cursor cursor_of(const uint8_t* memory, uint8_t page);
void set_cursor(uint8_t* memory, uint8_t page, Cursor cursor);

// INT 10h AH=06h on page 0: the window is clipped to the screen; lines 0
// or more than the window's height blank it.
void scroll_window_up(uint8_t* memory, const ScreenGeometry& geometry, uint8_t lines, uint8_t attribute,
                      Cursor top_left, Cursor bottom_right);

// One byte of console output at page 0's cursor: bell, backspace, tab,
// line feed and carriage return act, every other byte is a glyph; the
// screen scrolls at the bottom.
void console_output(uint8_t* memory, const ScreenGeometry& geometry, uint8_t byte);

// What is on page 0: one character and one attribute per cell, row by row.
struct TextScreen {
    uint8_t rows = 0;
    uint8_t columns = 0;
    std::vector<uint8_t> characters;
    std::vector<uint8_t> attributes;
    Cursor cursor{};

    std::string row_text(uint8_t row) const;
    uint8_t attribute(uint8_t row, uint8_t column) const;
};
TextScreen read_screen(const uint8_t* memory, const ScreenGeometry& geometry);

}  // namespace emulator
