// The five console operations, over the DOS and video BIOS services.
#include "console/console"
#include "console/services.h"
#include "console/temporary.h"

namespace {

constexpr uint16_t standard_output = 1;
constexpr uint8_t fill_attribute = 0x07;
constexpr uint8_t rows_without_ega = 25;
constexpr uint8_t psp_tail_length = 0x80;
constexpr uint8_t psp_tail_start = 0x81;

constexpr TextValue line_end = literal_text("\r\n");

}  // namespace

char tail_copy[tail_capacity];
int8_t live_temporaries;

void write_text(const TextValue& value) {
    // A failed or short write changes nothing that follows.
    (void)dos_write_handle(standard_output, value.bytes, value.length);
    if (value.temporary) --live_temporaries;
}

void write_line(const TextValue& value) {
    write_text(value);
    write_text(line_end);
}

void clear_screen() {
    const uint8_t columns = bios_video_columns();
    const uint8_t bottom_row =
        bios_ega_information_answered() ? bios_data_rows_minus_one() : rows_without_ega - 1;
    bios_scroll_window_up(0, fill_attribute, 0, 0, bottom_row, columns - 1);
    bios_set_cursor(0, 0, 0);
}

TextValue command_tail() {
    uint8_t length = psp_byte(psp_tail_length);
    // The tail area ends at offset FFh, whatever the length byte claims.
    if (length > tail_capacity) length = tail_capacity;
    uint8_t offset = psp_tail_start;
    while (length != 0) {
        const uint8_t byte = psp_byte(offset);
        if (byte != ' ' && byte != '\t') break;
        ++offset;
        --length;
    }
    for (uint8_t i = 0; i != length; ++i) tail_copy[i] = psp_byte(offset + i);
    ++live_temporaries;
    return {length, true, tail_copy};
}

KeyCode poll_key() {
    const ConsoleInput first = dos_direct_console_input();
    if (!first.ready) return 0;
    if (first.character != 0) return first.character;
    // An extended key: its scan code follows as a second character.
    const ConsoleInput second = dos_direct_console_input();
    if (!second.ready) return 0;
    return -KeyCode(second.character);
}
