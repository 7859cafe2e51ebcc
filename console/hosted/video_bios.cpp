// The video BIOS as the hosted layers give it: the screen is what the
// layer's OS shows, its size reported in a byte, and a window out to the
// last reported row or column reaches the screen's real edge.
#include "console/hosted/layer.h"
#include "console/services.h"

namespace {

constexpr ScreenSize size_not_known = {25, 80};
constexpr unsigned largest_byte = 255;

ScreenSize size_or_default() {
    ScreenSize size = size_not_known;
    screen_size(size);
    return size;
}

// A size as the BIOS reports it, in a byte.
unsigned reported(unsigned size) { return size < largest_byte ? size : largest_byte; }

// The last row or column of a window: one out to the last that the BIOS
// reports goes on to the screen's edge, which may lie beyond a byte.
unsigned last_of(uint8_t asked, unsigned screen) {
    return asked >= reported(screen) - 1 ? screen - 1 : asked;
}

}  // namespace

uint8_t bios_video_columns() { return uint8_t(reported(size_or_default().columns)); }

bool bios_ega_information_answered() { return true; }

uint8_t bios_data_rows_minus_one() { return uint8_t(reported(size_or_default().rows) - 1); }

void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    // Every count blanks the window: the programs only ever blank, and a
    // terminal cannot move the rows of a window narrower than itself.
    (void)lines;
    ScreenSize size = size_not_known;
    if (!screen_size(size)) return;
    const CellArea area = {top, left, last_of(bottom, size.rows), last_of(right, size.columns)};
    if (area.top > area.bottom || area.left > area.right) return;
    blank_cells(area, attribute);
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    // Only page 0 is shown; the others have no cursor on the screen.
    if (page != 0) return;
    move_cursor(row, column);
}
