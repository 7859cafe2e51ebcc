// The video BIOS on the console's active screen buffer: its visible window
// is the screen. Nothing goes to standard output, so a redirection takes
// only the text, and the console is still cleared.
#include "console/hosted/layer.h"
#include "console/windows/console.h"

namespace {

struct Window {
    SHORT left, top;
    unsigned columns, rows;
};

bool visible_window(Window& window) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(windows_console.screen, &info)) return false;
    const SMALL_RECT& shown = info.srWindow;
    if (shown.Right < shown.Left || shown.Bottom < shown.Top) return false;
    window = {shown.Left, shown.Top, unsigned(shown.Right - shown.Left + 1),
              unsigned(shown.Bottom - shown.Top + 1)};
    return true;
}

COORD cell(const Window& window, unsigned row, unsigned column) {
    return {SHORT(window.left + SHORT(column)), SHORT(window.top + SHORT(row))};
}

}  // namespace

bool screen_size(ScreenSize& size) {
    Window window;
    if (!visible_window(window)) return false;
    size = {window.rows, window.columns};
    return true;
}

void blank_cells(const CellArea& area, uint8_t attribute) {
    Window window;
    if (!visible_window(window)) return;
    const DWORD width = area.right - area.left + 1;
    for (unsigned row = area.top; row <= area.bottom; ++row) {
        DWORD done = 0;
        FillConsoleOutputCharacterW(windows_console.screen, L' ', width, cell(window, row, area.left), &done);
        FillConsoleOutputAttribute(windows_console.screen, attribute, width,
                                   cell(window, row, area.left), &done);
    }
}

void move_cursor(uint8_t row, uint8_t column) {
    // Outside the window the console would scroll the window to the cursor.
    Window window;
    if (!visible_window(window) || row >= window.rows || column >= window.columns) return;
    SetConsoleCursorPosition(windows_console.screen, cell(window, row, column));
}
