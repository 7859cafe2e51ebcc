// A model of a terminal's screen fed with what a run sent to the terminal:
// printable bytes, CR, LF, CUP, ECH, SGR and DECSC/DECRC, all the host
// layer and the programs need. Anything else is kept as not understood.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Screen {
  public:
    // Every cell starts as fill in non-default colours, as a shell may
    // leave the colours, so blanking in the defaults shows.
    Screen(unsigned rows, unsigned columns, char fill);

    void feed(std::string_view bytes);

    std::string row(unsigned row) const;
    // Rows whose cells are not all in the default colours.
    std::vector<unsigned> rows_not_in_default_colours() const;
    unsigned cursor_row() const { return cursor_row_; }
    unsigned cursor_column() const { return cursor_column_; }
    const std::vector<std::string>& not_understood() const { return not_understood_; }

  private:
    struct Cell {
        char character;
        bool default_colours;
    };

    void put(char character);
    void line_feed();
    void control_sequence(std::string_view parameters, char final_byte);
    Cell& cell(unsigned row, unsigned column) { return cells_[row * columns_ + column]; }

    unsigned rows_;
    unsigned columns_;
    std::vector<Cell> cells_;
    unsigned cursor_row_ = 0;
    unsigned cursor_column_ = 0;  // columns_ when a wrap is pending
    bool default_colours_ = false;
    unsigned saved_row_ = 0;
    unsigned saved_column_ = 0;
    bool saved_default_colours_ = false;
    std::vector<std::string> not_understood_;
};
