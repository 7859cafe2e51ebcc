// The video BIOS on the controlling terminal: the terminal's size is the
// screen's, and escape sequences do what the scroll and cursor services do.
// Nothing goes to standard output, so a redirection takes only the text.
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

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

constexpr char save_cursor[] = "\x1b" "7";     // DECSC: position and colours
constexpr char restore_cursor[] = "\x1b" "8";  // DECRC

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

// 07h is the terminal's own colours; any other attribute its CGA colours.
std::string select_attribute(uint8_t attribute) {
    if (attribute == default_attribute) return "\x1b[0m";
    const unsigned foreground = ansi_colour[attribute & 7] + ((attribute & 8) ? 90 : 30);
    const unsigned background = ansi_colour[(attribute >> 4) & 7] + 40;
    const char* blink = (attribute & 0x80) ? ";5" : "";
    return "\x1b[0;" + std::to_string(foreground) + ";" + std::to_string(background) + blink + "m";
}

std::string move_cursor(unsigned row, unsigned column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// A short write to a terminal is finished; a failed one leaves the screen
// as it is, as there is no one to tell.
void draw(const std::string& sequence) {
    const int tty = controlling_terminal();
    if (tty < 0) return;
    for (size_t done = 0; done < sequence.size();) {
        const ssize_t written = write(tty, sequence.data() + done, sequence.size() - done);
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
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
    // ECH blanks in the selected colours and leaves the cursor where it is.
    const std::string blank_row = "\x1b[" + std::to_string(last_column - left + 1) + "X";
    std::string sequence = save_cursor + select_attribute(attribute);
    for (unsigned row = top; row <= last_row; ++row) sequence += move_cursor(row, left) + blank_row;
    draw(sequence + restore_cursor);
}

void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    // Only page 0 is shown on the terminal; the others have no cursor there.
    if (page != 0) return;
    draw(move_cursor(row, column));
}
