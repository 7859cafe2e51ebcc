/*
 * Replays a byte stream onto a grid of cells kept row after row in one vector. feed splits the
 * stream into controls, escape sequences and printable bytes; control_sequence, line_feed and put
 * then act on the shared cursor and current colour flag. No parsing state survives a call, so an
 * escape sequence has to arrive whole in one feed.
 */
#include "support/screen.h"

#include <algorithm>

namespace {

// Always gives at least one value, with 0 for each omitted one: "" gives {0}, "5;" gives {5, 0}
// and "12;40" gives {12, 40}. feed passes only digits and semicolons.
std::vector<unsigned> numbers(std::string_view parameters) {
    std::vector<unsigned> result(1, 0);
    for (const char byte : parameters) {
        if (byte == ';') {
            result.push_back(0);
        } else {
            result.back() = result.back() * 10 + unsigned(byte - '0');
        }
    }
    return result;
}

}  // namespace

Screen::Screen(unsigned rows, unsigned columns, char fill)
    : rows_(rows), columns_(columns), cells_(rows * columns, Cell{fill, false}) {}

void Screen::feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (byte == '\r') {
            cursor_column_ = 0;
        } else if (byte == '\n') {
            line_feed();
        } else if (byte == '\x1b' && i + 1 < bytes.size() && (bytes[i + 1] == '7' || bytes[i + 1] == '8')) {
            if (bytes[++i] == '7') {
                saved_row_ = cursor_row_;
                saved_column_ = cursor_column_;
                saved_default_colours_ = default_colours_;
            } else {
                cursor_row_ = saved_row_;
                cursor_column_ = saved_column_;
                default_colours_ = saved_default_colours_;
            }
        } else if (byte == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            size_t end = i + 2;
            while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
            // The final byte is missing, so the rest is kept as one piece.
            if (end == bytes.size()) {
                not_understood_.emplace_back(bytes.substr(i));
                return;
            }
            control_sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
            i = end;
        } else if (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F) {
            put(byte);
        } else {
            not_understood_.emplace_back(1, byte);
        }
    }
}

void Screen::control_sequence(std::string_view parameters, char final_byte) {
    const std::vector<unsigned> values = numbers(parameters);
    const auto value = [&](size_t index) {
        // Omitted and zero parameters both count as 1, so ESC [H goes to the top left and ESC [X
        // blanks one cell.
        return index < values.size() && values[index] != 0 ? values[index] : 1;
    };
    switch (final_byte) {
    case 'H':
        // Positions arrive one-based and are clamped: on 25 rows, row 30 becomes 25 and is stored
        // as 24.
        cursor_row_ = std::min(value(0), rows_) - 1;
        cursor_column_ = std::min(value(1), columns_) - 1;
        break;
    case 'X':
        for (unsigned column = cursor_column_; column < std::min(cursor_column_ + value(0), columns_); ++column) {
            cell(cursor_row_, column) = Cell{' ', default_colours_};
        }
        break;
    case 'm':
        default_colours_ = parameters.empty() || parameters == "0";
        break;
    default:
        not_understood_.push_back("ESC [" + std::string(parameters) + final_byte);
    }
}

void Screen::put(char character) {
    // The wrap waits for the next printable byte, so a full last row followed by CR LF scrolls
    // once, not twice.
    if (cursor_column_ == columns_) {
        cursor_column_ = 0;
        line_feed();
    }
    cell(cursor_row_, cursor_column_) = Cell{character, default_colours_};
    ++cursor_column_;
}

void Screen::line_feed() {
    if (cursor_row_ + 1 < rows_) {
        ++cursor_row_;
        return;
    }
    // Dropping the top row and adding one at the bottom keeps the cell count, while the cursor
    // stays on the last row.
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.insert(cells_.end(), columns_, Cell{' ', default_colours_});
}

std::string Screen::row(unsigned row) const {
    std::string text;
    for (unsigned column = 0; column != columns_; ++column) text += cells_[row * columns_ + column].character;
    return text;
}

std::vector<unsigned> Screen::rows_not_in_default_colours() const {
    std::vector<unsigned> rows;
    for (unsigned row = 0; row != rows_; ++row) {
        for (unsigned column = 0; column != columns_; ++column) {
            if (!cells_[row * columns_ + column].default_colours) {
                rows.push_back(row);
                break;
            }
        }
    }
    return rows;
}
