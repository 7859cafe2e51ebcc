// The video BIOS on the controlling terminal: the terminal's size is the
// screen's, and escape sequences do what the scroll and cursor services do.
// Nothing goes to standard output, so a redirection takes only the text.
#include <sys/ioctl.h>
#include <unistd.h>

#include "console/host/terminal.h"
#include "console/services.h"

namespace {

struct ScreenSize {
    unsigned rows;
    unsigned columns;
};
constexpr ScreenSize size_not_known = {25, 80};
constexpr unsigned largest_byte = 255;
constexpr uint8_t default_attribute = 0x07;

// The CGA colour order (blue, green, red bits) in ANSI's (red, green, blue).
constexpr unsigned ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ScreenSize terminal_size() {
    winsize size = {};
    const int tty = controlling_terminal();
    if (tty < 0 || ioctl(tty, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return size_not_known;
    }
    return {size.ws_row, size.ws_col};
}

// A size as the BIOS reports it, in a byte.
unsigned reported(unsigned size) { return size < largest_byte ? size : largest_byte; }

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

uint8_t bios_video_columns() { return static_cast<uint8_t>(reported(terminal_size().columns)); }

bool bios_ega_information_answered() { return true; }

uint8_t bios_data_rows_minus_one() {
    return static_cast<uint8_t>(reported(terminal_size().rows) - 1);
}

void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    // Every count blanks the window: the programs only ever blank, and a
    // terminal cannot move the rows of a window narrower than itself.
    (void)lines;
    const ScreenSize size = terminal_size();
    // A window out to the last row or column the BIOS reports goes on to the
    // terminal's edge, which may lie beyond what a byte holds.
    const unsigned last_row = bottom >= reported(size.rows) - 1 ? size.rows - 1 : bottom;
    const unsigned last_column = right >= reported(size.columns) - 1 ? size.columns - 1 : right;
    if (top > last_row || left > last_column) return;
    Drawing drawing = {};
    add(drawing, "\x1b" "7");  // DECSC keeps the position and the colours
    add_attribute(drawing, attribute);
    for (unsigned row = top; row <= last_row; ++row) {
        add_cursor_move(drawing, row, left);
        // ECH blanks in the selected colours and leaves the cursor where it is.
        add(drawing, "\x1b[");
        add_number(drawing, last_column - left + 1);
        add(drawing, "X");
    }
    add(drawing, "\x1b" "8");  // DECRC
    draw(drawing);
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    // Only page 0 is shown on the terminal; the others have no cursor there.
    if (page != 0) return;
    Drawing drawing = {};
    add_cursor_move(drawing, row, column);
    draw(drawing);
}
