// Byte strings as the tests build, read and show them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes from first to last, in order.
std::string bytes_from_to(unsigned first, unsigned last);

// The text's lines, each without its LF.
std::vector<std::string> lines_of(const std::string& text);

// Two upper-case hex digits a byte: "1B5B41".
std::string hex(std::string_view bytes);

// The bytes in another character set, as iconv converts them ("CP437" to
// "UTF-8", say); nothing where they are not whole characters of the first.
// A set that iconv lacks throws.
std::optional<std::string> converted(std::string_view bytes, const char* from, const char* to);

// Printable ASCII as it is, every other byte (and the backslash) as \xNN:
// bytes a reader can compare in a failure message.
std::string visible(std::string_view bytes);

// What keeps bytes from being a DOS text: printable ASCII, every line
// ended by CR LF, at most 80 columns. Empty when they are one.
std::string dos_text_fault(const std::string& bytes);

// The text with each LF made CR LF, as a DOS text holds a Unix one.
std::string with_crlf(const std::string& text);

// The little-endian word at offset, which the caller has checked lies
// inside bytes; read as the emulator harness reads its memory.
uint16_t word_at(std::string_view bytes, size_t offset);
