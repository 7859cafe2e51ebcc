/*
 * Builds, converts, checks and prints the byte strings that the tests compare. The functions share
 * no state, and each hands its result back by value. dos_text_fault calls visible to show an
 * offending line, while hex, visible and word_at leave the digit and word work to the emulator's
 * helpers.
 */
#include "support/bytes.h"

#include <errno.h>
#include <iconv.h>

#include <sstream>
#include <stdexcept>

#include "hex_text.h"
#include "memory_words.h"

std::string bytes_from_to(unsigned first, unsigned last) {
    std::string bytes;
    // The unsigned counter lets a range reach 0xFF and still end: 0xFE to 0xFF adds two bytes and
    // stops at 0x100.
    for (unsigned byte = first; byte <= last; ++byte) bytes += char(byte);
    return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string hex(std::string_view bytes) {
    return emulator::hex_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::string> converted(std::string_view bytes, const char* from, const char* to) {
    iconv_t conversion = iconv_open(to, from);
    if (conversion == iconv_t(-1)) throw std::runtime_error(std::string("iconv has no ") + from + " to " + to);
    std::string input(bytes);
    std::string output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    size_t in_left = input.size();
    size_t written = 0;
    bool whole = true;
    // iconv moves in and in_left forward itself, so after the buffer doubles the loop resumes
    // where it stopped. out is worked out afresh from written, because resize may move the buffer.
    // Empty input skips the loop and gives an empty string, not nullopt.
    while (in_left != 0) {
        char* out = output.data() + written;
        size_t out_left = output.size() - written;
        const bool stopped = iconv(conversion, &in, &in_left, &out, &out_left) == size_t(-1);
        written = output.size() - out_left;
        if (stopped && errno == E2BIG) {
            output.resize(output.size() * 2);
        } else if (stopped) {
            whole = false;
            break;
        }
    }
    iconv_close(conversion);
    if (!whole) return std::nullopt;
    output.resize(written);
    return output;
}

std::string visible(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += byte;
        } else {
            text += "\\x" + emulator::hex_byte(uint8_t(byte));
        }
    }
    return text;
}

std::string dos_text_fault(const std::string& bytes) {
    if (bytes.empty()) return "it is empty";
    size_t line_number = 1;
    for (size_t start = 0; start < bytes.size(); ++line_number) {
        const std::string at = "line " + std::to_string(line_number);
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) return at + " lacks CR LF";
        const std::string_view line(bytes.data() + start, end - start);
        if (line.size() > 80) return at + " is longer than 80 columns";
        for (const char byte : line) {
            // A lone CR or LF inside the line is caught here too.
            if (byte < 0x20 || byte > 0x7E) return at + " holds " + visible(line);
        }
        start = end + 2;
    }
    return "";
}

std::string with_crlf(const std::string& text) {
    std::string crlf;
    for (const char byte : text) crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    return crlf;
}

uint16_t word_at(std::string_view bytes, size_t offset) {
    return emulator::get_word(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(offset));
}
