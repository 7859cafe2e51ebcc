// The video BIOS on the console's active screen buffer: its visible window
// is the screen. Nothing goes to standard output, so a redirection takes
// only the text, and the console is still cleared.
#include "console/services.h"
#include "console/windows/windows_console.h"

namespace {

struct Window {
    SHORT left, top;
    unsigned columns, rows;
};
constexpr Window window_not_known = {0, 0, 80, 25};
constexpr unsigned largest_byte = 255;

bool visible_window(Window& window) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(windows_console.screen, &info)) return false;
    const SMALL_RECT& shown = info.srWindow;
    if (shown.Right < shown.Left || shown.Bottom < shown.Top) return false;
    window = {shown.Left, shown.Top, unsigned(shown.Right - shown.Left + 1),
              unsigned(shown.Bottom - shown.Top + 1)};
    return true;
}

Window window_or_default() {
    Window window = window_not_known;
    visible_window(window);
    return window;
}

// A size as the BIOS reports it, in a byte.
unsigned reported(unsigned size) { return size < largest_byte ? size : largest_byte; }

COORD cell(const Window& window, unsigned row, unsigned column) {
    return {SHORT(window.left + SHORT(column)), SHORT(window.top + SHORT(row))};
}

}  // namespace

uint8_t bios_video_columns() { return uint8_t(reported(window_or_default().columns)); }

bool bios_ega_information_answered() { return true; }

uint8_t bios_data_rows_minus_one() { return uint8_t(reported(window_or_default().rows) - 1); }

void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    // Every count blanks the window: the programs only ever blank.
    (void)lines;
    Window window;
    if (!visible_window(window)) return;
    // A window out to the last row or column the BIOS reports goes on to the
    // window's edge, which may lie beyond what a byte holds.
    const unsigned last_row = bottom >= reported(window.rows) - 1 ? window.rows - 1 : bottom;
    const unsigned last_column =
        right >= reported(window.columns) - 1 ? window.columns - 1 : right;
    if (top > last_row || left > last_column) return;
    const DWORD width = last_column - left + 1;
    for (unsigned row = top; row <= last_row; ++row) {
        DWORD done = 0;
        FillConsoleOutputCharacterW(windows_console.screen, L' ', width, cell(window, row, left), &done);
        FillConsoleOutputAttribute(windows_console.screen, attribute, width, cell(window, row, left),
                                   &done);
    }
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    // Only page 0 is shown.
    Window window;
    if (page != 0 || !visible_window(window)) return;
    if (row >= window.rows || column >= window.columns) return;
    SetConsoleCursorPosition(windows_console.screen, cell(window, row, column));
}
