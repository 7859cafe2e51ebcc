// The five console operations, over the DOS and video BIOS services.
#include "console/console.h"
#include "console/psp_layout.h"
#include "console/services.h"
#include "console/state.h"
#include "console/temporaries.h"

namespace {

constexpr uint16_t standard_input = 0;
constexpr uint16_t standard_output = 1;
constexpr uint16_t device_bit = 0x0080;
constexpr uint8_t fill_attribute = 0x07;
constexpr uint8_t rows_without_ega = 25;

constexpr TextValue line_end = literal_text("\r\n");

}  // namespace

char tail_copy[psp_tail_capacity];
StandardInputKind standard_input_kind = StandardInputKind::not_asked;

void write_text(const TextValue& value) {
    // A failed or short write changes nothing that follows.
    (void)dos_write_handle(standard_output, value.bytes, value.length);
    if (value.temporary) temporary_released();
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
    uint8_t length = psp_byte(psp_tail_length_offset);
    // The tail area ends at offset FFh, whatever the length byte claims.
    if (length > psp_tail_capacity) length = psp_tail_capacity;
    // Offsets are bytes: a full tail ends at offset 100h, which is 0 here,
    // and the stripping stops there all the same.
    const uint8_t end = uint8_t(psp_tail_offset + length);
    uint8_t start = psp_tail_offset;
    while (start != end) {
        const uint8_t byte = psp_byte(start);
        if (byte != ' ' && byte != '\t') break;
        ++start;
    }
    length = uint8_t(end - start);
    psp_copy(start, length, tail_copy);
    temporary_made();
    return {length, true, tail_copy};
}

namespace {

// A device is the sign bit of the kind (state.h).
bool is_device(StandardInputKind kind) { return int8_t(kind) < 0; }

// Whether standard input is a file or a device (the keyboard, NUL, AUX),
// as DOS says. A failed query counts as a device, so that the wait goes on
// as on the keyboard.
StandardInputKind what_standard_input_is() {
    const DeviceInformation input = dos_device_information(standard_input);
    return input.failed ? StandardInputKind::device : StandardInputKind(input.value & device_bit);
}

// A file is asked before each read whether a byte is left, and at its end
// nothing is ready: a kernel asked by 06h for a byte past a file's end may
// switch standard input to the console, where the wait would go on. A
// device is read as it comes.
ConsoleInput next_character(StandardInputKind kind) {
    if (kind == StandardInputKind::file && dos_input_status(standard_input) == 0) return {0, false};
    return dos_direct_console_input();
}

// One key from standard input of the given kind, or the code for none.
// poll_key passes the kind as a constant, so that each of its two paths is
// built for its own kind and tests it no more.
KeyCode read_key(StandardInputKind kind) {
    ConsoleInput input = next_character(kind);
    if (input.ready) {
        if (input.character != 0) return input.character;
        // An extended key: its scan code follows as a second character.
        input = next_character(kind);
        if (input.ready) return input.character == 0 ? zero_pair_key : -KeyCode(input.character);
    }
    // A file with nothing ready is at its end: no key can come.
    return kind == StandardInputKind::file ? end_of_input_key : no_key;
}

}  // namespace

KeyCode poll_key() {
    // The keyboard, the common case, takes one test of the sign bit at each
    // poll; the question and the file are off its path.
    if (!is_device(standard_input_kind)) {
        // Neither a device nor a file: not asked yet. Asked once, before
        // the first read.
        if (standard_input_kind != StandardInputKind::file)
            standard_input_kind = what_standard_input_is();
        // The sign bit again, which masking the answer has just set:
        // testing for the file's zero costs g++ a copy and a test more.
        if (!is_device(standard_input_kind)) return read_key(StandardInputKind::file);
    }
    return read_key(StandardInputKind::device);
}
