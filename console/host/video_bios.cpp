// The video BIOS on the controlling terminal: the terminal's size is the
// screen's, and escape sequences do what the scroll and cursor services do.
// Nothing goes to standard output, so a redirection takes only the text.
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/host/terminal.h"
#include "console/hosted/layer.h"

namespace {

constexpr uint8_t default_attribute = 0x07;

// The CGA colour order (blue, green, red bits) in ANSI's (red, green, blue).
constexpr unsigned ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The escape sequences of one service, written to the controlling terminal
// in one write unless the screen is too large for the buffer.
struct Drawing {
    char bytes[4096];
    size_t length;
};
constexpr size_t longest_piece = 32;

// A short write to a terminal is finished; a failed one leaves the screen
// as it is, as there is no one to tell.
void draw(Drawing& drawing) {
    const int tty = controlling_terminal();
    for (size_t done = 0; tty >= 0 && done < drawing.length;) {
        const ssize_t written = write(tty, drawing.bytes + done, drawing.length - done);
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    drawing.length = 0;
}

void add(Drawing& drawing, const char* text) {
    if (drawing.length > sizeof drawing.bytes - longest_piece) draw(drawing);
    while (*text != '\0') drawing.bytes[drawing.length++] = *text++;
}

void add_number(Drawing& drawing, unsigned number) {
    char digits[12];
    char* first = digits + sizeof digits;
    *--first = '\0';
    do {
        *--first = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    add(drawing, first);
}

void add_cursor_move(Drawing& drawing, unsigned row, unsigned column) {
    add(drawing, "\x1b[");
    add_number(drawing, row + 1);
    add(drawing, ";");
    add_number(drawing, column + 1);
    add(drawing, "H");
}

// 07h is the terminal's own colours; any other attribute its CGA colours.
void add_attribute(Drawing& drawing, uint8_t attribute) {
    if (attribute == default_attribute) {
        add(drawing, "\x1b[0m");
        return;
    }
    add(drawing, "\x1b[0;");
    add_number(drawing, ansi_colour[attribute & 7] + ((attribute & 8) ? 90 : 30));
    add(drawing, ";");
    add_number(drawing, ansi_colour[(attribute >> 4) & 7] + 40);
    add(drawing, (attribute & 0x80) ? ";5m" : "m");
}

}  // namespace

bool screen_size(ScreenSize& size) {
    const int tty = controlling_terminal();
    if (tty < 0) return false;
    winsize window = {};
    if (ioctl(tty, TIOCGWINSZ, &window) == 0 && window.ws_row != 0 && window.ws_col != 0)
        size = {window.ws_row, window.ws_col};
    return true;
}

void blank_cells(const CellArea& area, uint8_t attribute) {
    Drawing drawing = {};
    add(drawing, "\x1b" "7");  // DECSC keeps the position and the colours
    add_attribute(drawing, attribute);
    for (unsigned row = area.top; row <= area.bottom; ++row) {
        add_cursor_move(drawing, row, area.left);
        // ECH blanks in the selected colours and leaves the cursor where it is.
        add(drawing, "\x1b[");
        add_number(drawing, area.right - area.left + 1);
        add(drawing, "X");
    }
    add(drawing, "\x1b" "8");  // DECRC
    draw(drawing);
}

void move_cursor(uint8_t row, uint8_t column) {
    Drawing drawing = {};
    add_cursor_move(drawing, row, column);
    draw(drawing);
}
