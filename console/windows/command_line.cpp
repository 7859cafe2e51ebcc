// The PSP's command tail from the raw command line, which is closer to
// what DOS stores than any argv: the caller's own spacing and quotes.
#include "console/windows/command_line.h"

#include "console/hosted/psp.h"
#include "console/windows/console.h"

namespace {

// Room for one character in any code page: four bytes in UTF-8, and more
// in UTF-7, which no console uses; a longer one is a character lacked.
constexpr int character_room = 8;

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

bool high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One character, of one unit or a surrogate pair, in the code page: its
// nearest fit, or one '?' where the code page lacks it. UTF-8 has every
// character, and takes no question of whether one was lacked.
int character_bytes(UINT code_page, const wchar_t* units, int count, char (&bytes)[character_room]) {
    BOOL lacked = FALSE;
    const bool has_every_character = code_page == CP_UTF8 || code_page == CP_UTF7;
    const int length = WideCharToMultiByte(code_page, 0, units, count, bytes, sizeof bytes, nullptr,
                                           has_every_character ? nullptr : &lacked);
    if (length > 0 && !lacked) return length;
    bytes[0] = '?';
    return 1;
}

}  // namespace

// From the blank or tab after the name on, as DOS keeps the blank, up to
// the last whole character within the PSP's capacity, so that a character
// of several bytes is never cut.
void store_command_line(uint8_t (&psp)[psp_size]) {
    const wchar_t* tail = after_program_name(GetCommandLineW());
    const UINT code_page = text_code_page();
    char stored[psp_tail_capacity];
    size_t length = 0;
    while (*tail != L'\0') {
        const int units = high_surrogate(tail[0]) && low_surrogate(tail[1]) ? 2 : 1;
        char bytes[character_room];
        const int count = character_bytes(code_page, tail, units, bytes);
        if (length + size_t(count) > sizeof stored) break;
        for (int i = 0; i != count; ++i) stored[length++] = bytes[i];
        tail += units;
    }
    store_dos_tail(psp, stored, length);
}
