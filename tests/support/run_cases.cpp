/*
 * Reads the table of runs into RunCase rows. read_run_cases takes the file line by line: tokens_of
 * cuts a line into tokens, a let line stores its bytes under a name, and any other line with
 * tokens is split at its bars by fields_of and made a row by row_of. The helpers report a bad line
 * by throwing, and read_run_cases turns the exception into a row that carries the fault. Lines are
 * read once and in order, so a let must stand above the rows that use its name.
 */
#include "support/run_cases.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "support/bytes.h"

namespace {

constexpr size_t dos_tail_capacity = 127;

// A token of a line: a quoted string (its bytes, escapes undone), a
// field's end (|), or a word.
struct Token {
    // The kind keeps what the text alone would lose: a quoted "|" has the same text as a field's
    // end but stays data.
    enum Kind { word, quoted, bar } kind;
    std::string text;
};

// Gives -1 for anything but a hex digit; callers must test for it before they use the value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Expects at on the opening quote and leaves it just past the closing one, where tokens_of goes
// on.
std::string unescaped(const std::string& line, size_t& at) {
    std::string bytes;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
            bytes += line[at];
            continue;
        }
        // A backslash that ends the line leaves at on line.size(), so the check after the loop
        // reports the missing quote.
        if (++at == line.size()) break;
        switch (line[at]) {
        case 't': bytes += '\t'; break;
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case '\\': bytes += '\\'; break;
        case '"': bytes += '"'; break;
        case 'x': {
            // A line too short for both digits counts as a bad digit, so nothing is read past its
            // end.
            const int high = at + 1 < line.size() ? hex_digit(line[at + 1]) : -1;
            const int low = at + 2 < line.size() ? hex_digit(line[at + 2]) : -1;
            if (high < 0 || low < 0) throw std::runtime_error("\\x takes two hex digits");
            bytes += char(high * 16 + low);
            // Moves from the x to the second digit; the loop's own ++at then steps past it.
            at += 2;
            break;
        }
        default: throw std::runtime_error(std::string("unknown escape \\") + line[at]);
        }
    }
    if (at == line.size()) throw std::runtime_error("a quoted string without its end");
    ++at;
    return bytes;
}

std::vector<Token> tokens_of(const std::string& line) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t') {
            ++at;
        } else if (c == '#') {
            // A # opens a comment only where a token could start. Within a word, as in a#b, it is
            // an ordinary character.
            break;
        } else if (c == '|') {
            tokens.push_back({Token::bar, "|"});
            ++at;
        } else if (c == '"') {
            tokens.push_back({Token::quoted, unescaped(line, at)});
        } else {
            // A quote ends a word as well, so 3*"ab" becomes the word 3* and the quoted string ab,
            // the pair that bytes_of looks for.
            const size_t end = line.find_first_of(" \t|\"", at);
            const size_t stop = end == std::string::npos ? line.size() : end;
            tokens.push_back({Token::word, line.substr(at, stop - at)});
            at = stop;
        }
    }
    return tokens;
}

using Names = std::map<std::string, std::string>;

// Bytes written as a sequence of: "quoted", N*"quoted" (N times), a range
// of two hex bytes 01..7E, and a name given by a let line.
std::string bytes_of(const std::vector<Token>& tokens, size_t from, const Names& names) {
    std::string bytes;
    for (size_t i = from; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind == Token::quoted) {
            bytes += token.text;
            continue;
        }
        const std::string& word = token.text;
        if (!word.empty() && word.back() == '*') {
            if (i + 1 == tokens.size() || tokens[i + 1].kind != Token::quoted)
                throw std::runtime_error("a count must be followed by a quoted string: " + word);
            const int count = std::stoi(word.substr(0, word.size() - 1));
            for (int n = 0; n != count; ++n) bytes += tokens[i + 1].text;
            // Skips the quoted string, which the count has already added; without this it would be
            // added once more. With 0* it adds nothing.
            ++i;
        } else if (word.size() == 6 && word.compare(2, 2, "..") == 0) {
            // The shape NN..NN is tried before the names, so a let name of that shape is never
            // looked up.
            const int digits[] = {hex_digit(word[0]), hex_digit(word[1]), hex_digit(word[4]),
                                  hex_digit(word[5])};
            // For 7E..81 this gives 7*16+14 = 126 and 8*16+1 = 129, four bytes in all. A bad
            // digit's -1 spoils the sums, but the check below throws before they are used.
            const int first = digits[0] * 16 + digits[1];
            const int last = digits[2] * 16 + digits[3];
            const bool all_hex = std::all_of(std::begin(digits), std::end(digits),
                                             [](int digit) { return digit >= 0; });
            if (!all_hex || last < first) throw std::runtime_error("not a range of bytes: " + word);
            for (int byte = first; byte <= last; ++byte) bytes += char(byte);
        } else if (names.count(word)) {
            bytes += names.at(word);
        } else {
            throw std::runtime_error("unknown name: " + word);
        }
    }
    return bytes;
}

// field[0] is the label itself. At most five digits are let through, which keeps std::stoi within
// int; the range check then turns away 0 and 65536 to 99999.
int code_page_of(const std::vector<Token>& field) {
    if (field.size() != 2 || field[1].kind != Token::word || field[1].text.size() > 5 ||
        field[1].text.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("code-page takes a number, such as 437 or 65001");
    const int code_page = std::stoi(field[1].text);
    if (code_page == 0 || code_page > 65535) throw std::runtime_error("a code page is 1 to 65535");
    return code_page;
}

std::vector<std::vector<Token>> fields_of(const std::vector<Token>& tokens) {
    // Starting with one field makes n bars give n + 1 fields. A field with nothing in it stays as
    // an empty vector, so callers check for that before they index.
    std::vector<std::vector<Token>> fields(1);
    for (const Token& token : tokens) {
        if (token.kind == Token::bar)
            fields.emplace_back();
        else
            fields.back().push_back(token);
    }
    return fields;
}

std::string one_word(const std::vector<Token>& field, const char* what) {
    if (field.size() != 1 || field[0].kind != Token::word) throw std::runtime_error(std::string("expected ") + what);
    return field[0].text;
}

RunCase row_of(const std::vector<std::vector<Token>>& fields, const Names& names) {
    if (fields.size() < 5) throw std::runtime_error("a row has a name, a command, an input, a key and a stream");
    RunCase row;
    row.name = one_word(fields[0], "the row's name");
    // std::isalnum is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    for (char c : row.name)
        if (!std::isalnum(static_cast<unsigned char>(c))) throw std::runtime_error("a name is letters and digits");

    const std::vector<Token>& command = fields[1];
    // The size test comes before text[7] is read, and the digit test keeps program within 1 to 3.
    if (command.empty() || command[0].kind != Token::word || command[0].text.size() != 8 ||
        command[0].text.compare(0, 7, "PROGRAM") != 0 || command[0].text[7] < '1' || command[0].text[7] > '3')
        throw std::runtime_error("a command starts with PROGRAM1, PROGRAM2 or PROGRAM3");
    row.program = command[0].text[7] - '0';
    // Blanks between tokens are dropped, so the blank after the program's name has to be quoted:
    // PROGRAM1 " /X" gives the tail " /X".
    row.tail = bytes_of(command, 1, names);

    const std::vector<Token>& input = fields[2];
    const std::string input_kind = input.empty() ? "" : input[0].text;
    if (input_kind == "keyboard" && input.size() == 1) {
        row.input = RunInput::keyboard;
    } else if (input_kind == "nul" && input.size() == 1) {
        row.input = RunInput::nul;
    } else if (input_kind == "file") {
        row.input = RunInput::file;
        row.input_bytes = bytes_of(input, 1, names);
    } else {
        throw std::runtime_error("an input is keyboard, nul, or file and its bytes");
    }

    const std::string key = one_word(fields[3], "a key: a, F1 or -");
    if (key == "a")
        row.key = RunKey::letter_a;
    else if (key == "F1")
        row.key = RunKey::f1;
    else if (key == "-")
        row.key = RunKey::none;
    else
        throw std::runtime_error("a key is a, F1 or -");
    // The two sides differ when a key comes with nul or a file, or when the keyboard has no key;
    // both are faults.
    if ((row.key == RunKey::none) != (row.input != RunInput::keyboard))
        throw std::runtime_error("a key is typed exactly where the input is the keyboard");

    row.stream = bytes_of(fields[4], 0, names);

    // The optional fields may come in any order. code-page is taken once: code_page_of never
    // returns 0, so a second one fails the test for 0 and ends in the throw.
    for (size_t f = 5; f != fields.size(); ++f) {
        const std::vector<Token>& field = fields[f];
        const std::string label = field.empty() ? "" : field[0].text;
        if (label == "left" && row.input == RunInput::file) {
            row.input_left = bytes_of(field, 1, names);
        } else if (label == "code-page" && row.code_page == 0) {
            row.code_page = code_page_of(field);
            // A build converts the tail from UTF-8, and bytes that are no
            // character would reach it as whatever its decoder makes of them.
            if (!converted(row.tail, "UTF-8", "UTF-32LE"))
                throw std::runtime_error("under a code page the tail is UTF-8 text");
        } else if (label == "not-on" && field.size() >= 3) {
            std::string reason;
            // Tokens 0 and 1 are the label and the build. The rest are joined with single blanks,
            // so not-on host no room stores "no room" under host.
            for (size_t i = 2; i != field.size(); ++i) reason += (reason.empty() ? "" : " ") + field[i].text;
            row.not_on[field[1].text] = reason;
        } else {
            throw std::runtime_error(
                "a row ends with fields left BYTES (for a file), code-page N (once) or not-on BUILD REASON");
        }
    }
    return row;
}

}  // namespace

std::vector<RunCase> read_run_cases(const std::filesystem::path& path) {
    std::vector<RunCase> rows;
    std::ifstream file(path);
    if (!file) {
        rows.push_back({});
        rows.back().name = "Unreadable";
        rows.back().fault = path.string() + " cannot be read";
        return rows;
    }
    Names names;
    int number = 0;
    for (std::string line; std::getline(file, line);) {
        // Counted before parsing, so blank lines and comments count too and the fault names the
        // line as an editor shows it.
        ++number;
        try {
            const std::vector<Token> tokens = tokens_of(line);
            if (tokens.empty()) continue;
            if (tokens[0].kind == Token::word && tokens[0].text == "let") {
                if (tokens.size() < 3 || tokens[1].kind != Token::word || tokens[2].text != "=")
                    throw std::runtime_error("let NAME = BYTES");
                // The right side is evaluated before names is touched (C++17), so a let can build
                // on earlier names, and one that throws adds no entry.
                names[tokens[1].text] = bytes_of(tokens, 3, names);
                continue;
            }
            rows.push_back(row_of(fields_of(tokens), names));
        } catch (const std::exception& error) {
            // row_of returns before its row is pushed, so a line that throws has left no
            // half-built row behind, and this is its only one.
            rows.push_back({});
            rows.back().name = "Line" + std::to_string(number);
            rows.back().fault = path.string() + ":" + std::to_string(number) + ": " + error.what();
        }
    }
    return rows;
}

#ifndef RUN_CASES_FILE
#error "the build sets RUN_CASES_FILE"
#endif

std::vector<RunCase> table_of_runs() { return read_run_cases(RUN_CASES_FILE); }

std::string reason_not_on(const RunCase& row, const std::string& build) {
    auto found = row.not_on.find(build);
    // The build's own entry wins; dos is looked up only when there is none.
    if (found == row.not_on.end() && (build == "emulator" || build == "dosbox")) found = row.not_on.find("dos");
    return found == row.not_on.end() ? "" : found->second;
}

// substr clips to what is there, so a shorter tail comes back whole.
std::string dos_tail(const RunCase& row) { return row.tail.substr(0, dos_tail_capacity); }

std::string command_name(const RunCase& row) { return "PROGRAM" + std::to_string(row.program); }
