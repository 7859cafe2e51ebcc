// The PSP's command tail from the raw command line, which is closer to
// what DOS stores than any argv: the caller's own spacing and quotes.
#include "console/windows/command_line.h"

#include "console/hosted/psp.h"
#include "console/windows/console.h"

namespace {

constexpr unsigned longest_tail = psp_tail_capacity;
// Each UTF-16 unit gives at least one byte, and a surrogate pair at least
// one for its two units, so this many units fill the longest tail; and in
// any code page they give at most this many bytes.
constexpr int units_converted = 2 * longest_tail;
constexpr int most_bytes_converted = 4 * units_converted;

bool blank_or_tab(wchar_t unit) { return unit == L' ' || unit == L'\t'; }

// The program's name ends at the next quote if it starts with one, else at
// the first blank or tab, as Windows itself reads the name.
const wchar_t* after_program_name(const wchar_t* line) {
    if (*line == L'"') {
        ++line;
        while (*line != L'\0' && *line != L'"') ++line;
        return *line == L'"' ? line + 1 : line;
    }
    while (*line != L'\0' && !blank_or_tab(*line)) ++line;
    return line;
}

// The code page the console shows the program's output in; the OEM code
// page without a console.
UINT text_code_page() {
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : CP_OEMCP;
}

}  // namespace

void store_command_line(uint8_t (&psp)[psp_size]) {
    const wchar_t* tail = after_program_name(GetCommandLineW());
    while (blank_or_tab(*tail)) ++tail;
    int units = 0;
    while (units != units_converted && tail[units] != L'\0') ++units;
    static char converted[most_bytes_converted];
    const int converted_bytes = units == 0 ? 0
        : WideCharToMultiByte(text_code_page(), 0, tail, units, converted, sizeof converted,
                              nullptr, nullptr);
    store_dos_tail(psp, converted, converted_bytes > 0 ? size_t(converted_bytes) : 0);
}
