/*
 * Keeps a text screen wholly in emulated memory: character and attribute pairs in the video cells,
 * cursors and mode in the BIOS data area. console_output takes the cursor of page 0 from there,
 * draws or scrolls, and stores the cursor again, so successive calls continue from one another.
 * read_screen copies the cells and that cursor out into a TextScreen, which later output does not
 * change.
 */
#include "text_screen.h"

#include "memory_words.h"

namespace emulator {
namespace {

constexpr uint32_t bios_video_mode = 0x449;
constexpr uint32_t bios_columns = 0x44A;
constexpr uint32_t bios_page_bytes = 0x44C;
constexpr uint32_t bios_page_offset = 0x44E;
constexpr uint32_t bios_cursors = 0x450;
constexpr uint32_t bios_active_page = 0x462;
constexpr uint32_t bios_crtc_port = 0x463;
constexpr uint32_t bios_character_height = 0x485;

constexpr uint8_t colour_80_columns = 3;
constexpr uint8_t colour_40_columns = 1;

// Two bytes a cell, character first: row 1, column 2 of 80 columns is 164 bytes in. Nothing is
// clipped here, so callers must keep row and column within the geometry.
uint8_t* cell(uint8_t* memory, const ScreenGeometry& geometry, unsigned row, unsigned column) {
    return memory + text_screen_linear + (row * geometry.columns + column) * 2;
}

void blank_row(uint8_t* memory, const ScreenGeometry& geometry, unsigned row, unsigned left, unsigned right,
               uint8_t attribute) {
    for (unsigned column = left; column <= right; ++column) {
        cell(memory, geometry, row, column)[0] = ' ';
        cell(memory, geometry, row, column)[1] = attribute;
    }
}

}  // namespace

uint8_t video_mode(const ScreenGeometry& geometry) {
    return geometry.columns == 40 ? colour_40_columns : colour_80_columns;
}

void write_video_bios_data(uint8_t* memory, const ScreenGeometry& geometry) {
    memory[bios_video_mode] = video_mode(geometry);
    put_word(memory, bios_columns, geometry.columns);
    // Page sizes are rounded up to whole kilobytes, as the BIOS does.
    const unsigned page_bytes = (geometry.rows * geometry.columns * 2 + 0x3FF) & ~0x3FFu;
    // 80x25 needs 4000 bytes and is stored as 4096; 80x50 needs 8000 and is stored as 8192.
    put_word(memory, bios_page_bytes, uint16_t(page_bytes));
    put_word(memory, bios_page_offset, 0);
    for (uint8_t page = 0; page != 8; ++page) set_cursor(memory, page, {0, 0});
    memory[bios_active_page] = 0;
    put_word(memory, bios_crtc_port, 0x3D4);
    // Without an EGA answer these fields are left as they were in memory.
    if (geometry.ega_answers) {
        memory[bios_rows_minus_one] = uint8_t(geometry.rows - 1);
        put_word(memory, bios_character_height, geometry.rows > 25 ? 8 : 16);
    }
}

Cursor cursor_of(const uint8_t* memory, uint8_t page) {
    // Two bytes a page, column before row; the mask keeps any page number within the eight slots.
    const uint32_t at = bios_cursors + 2u * (page & 7);
    return {memory[at + 1], memory[at]};
}

void set_cursor(uint8_t* memory, uint8_t page, Cursor cursor) {
    const uint32_t at = bios_cursors + 2u * (page & 7);
    memory[at] = cursor.column;
    memory[at + 1] = cursor.row;
}

void scroll_window_up(uint8_t* memory, const ScreenGeometry& geometry, uint8_t lines, uint8_t attribute,
                      Cursor top_left, Cursor bottom_right) {
    // The bottom right corner is clipped to the screen, so a window given as larger than the
    // screen is accepted. The top left is not clipped; a window starting outside fails the test
    // below and nothing is drawn.
    const unsigned bottom = bottom_right.row < geometry.rows ? bottom_right.row : geometry.rows - 1u;
    const unsigned right =
        bottom_right.column < geometry.columns ? bottom_right.column : geometry.columns - 1u;
    const unsigned top = top_left.row;
    const unsigned left = top_left.column;
    if (top > bottom || left > right) return;
    const unsigned height = bottom - top + 1;
    // 0 lines, or more than the window holds, clears it: shift equals height, so the copy loop has
    // no rows to move and the blanking starts at top.
    const unsigned shift = (lines == 0 || lines > height) ? height : lines;
    // Rows go from the top down, so each is copied before it is overwritten. For rows 0 to 24 and
    // a shift of 1, rows 1 to 24 move to 0 to 23 and only row 24 is blanked.
    for (unsigned row = top; row + shift <= bottom; ++row)
        for (unsigned column = left; column <= right; ++column) {
            cell(memory, geometry, row, column)[0] = cell(memory, geometry, row + shift, column)[0];
            cell(memory, geometry, row, column)[1] = cell(memory, geometry, row + shift, column)[1];
        }
    for (unsigned row = bottom + 1 - shift; row <= bottom; ++row)
        blank_row(memory, geometry, row, left, right, attribute);
}

void console_output(uint8_t* memory, const ScreenGeometry& geometry, uint8_t byte) {
    // A working copy; what the cases below do to it takes effect only when it is stored at the
    // end.
    Cursor at = cursor_of(memory, 0);
    const auto line_feed = [&] {
        if (at.row + 1 < geometry.rows) {
            ++at.row;
            return;
        }
        // The new line takes the attribute of the cell under the cursor.
        const uint8_t attribute = cell(memory, geometry, at.row, at.column)[1];
        // The row stays at the bottom, as the text has moved up beneath the cursor.
        scroll_window_up(memory, geometry, 1, attribute, {0, 0},
                         {uint8_t(geometry.rows - 1), uint8_t(geometry.columns - 1)});
    };
    switch (byte) {
    case 0x07:  // bell
        break;
    case 0x08:  // backspace
        if (at.column != 0) --at.column;
        break;
    case 0x09:  // tab: blanks to the next multiple of eight, as DOS expands it
        do {
            // The nested call works from the cursor in memory, so the copy is stored before it and
            // reloaded after it. From column 5 this writes three blanks, from column 8 eight; the
            // test comes last so that a tab on a stop still moves. At the right edge of 80 columns
            // the wrap to column 0 ends the loop.
            set_cursor(memory, 0, at);
            console_output(memory, geometry, ' ');
            at = cursor_of(memory, 0);
        } while (at.column % 8 != 0);
        break;
    case 0x0A:  // line feed
        line_feed();
        break;
    case 0x0D:  // carriage return
        at.column = 0;
        break;
    default:
        // Only the character changes; the cell keeps its attribute.
        cell(memory, geometry, at.row, at.column)[0] = byte;
        if (++at.column == geometry.columns) {
            // Reset before the line feed, which reads the attribute at the cursor: when the screen
            // scrolls, the new row takes the colour of the bottom row's first cell.
            at.column = 0;
            line_feed();
        }
        break;
    }
    set_cursor(memory, 0, at);
}

std::string TextScreen::row_text(uint8_t row) const {
    // row must be below rows, as the offset is not checked.
    const auto start = characters.begin() + size_t(row) * columns;
    return std::string(start, start + columns);
}

uint8_t TextScreen::attribute(uint8_t row, uint8_t column) const {
    return attributes[size_t(row) * columns + column];
}

TextScreen read_screen(const uint8_t* memory, const ScreenGeometry& geometry) {
    TextScreen screen;
    screen.rows = geometry.rows;
    screen.columns = geometry.columns;
    const unsigned cells = unsigned(geometry.rows) * geometry.columns;
    for (unsigned i = 0; i != cells; ++i) {
        screen.characters.push_back(memory[text_screen_linear + 2 * i]);
        screen.attributes.push_back(memory[text_screen_linear + 2 * i + 1]);
    }
    screen.cursor = cursor_of(memory, 0);
    return screen;
}

}  // namespace emulator
