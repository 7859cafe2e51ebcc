// The DOS and video BIOS services that the console operations are built on,
// one function each. Every build supplies all of them: the DOS build with
// the real interrupts (console/dos), the host and Windows builds with the
// hosted half's DOS behaviour (console/hosted) over a layer of their own
// (console/host on Linux, console/windows on Win32).
#pragma once

#include <stdint.h>

// INT 21h AH=40h, write to a handle. With carry clear, value is the count
// of bytes written (possibly short); with carry set (failed), value is the
// DOS error code.
struct HandleWrite {
    uint16_t value;
    bool failed;
};
HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count);

// INT 21h AH=06h with DL=FFh, direct console input: no wait, no echo, no
// Ctrl-C check. ready is false (zero flag set) when no character is waiting.
struct ConsoleInput {
    uint8_t character;
    bool ready;
};
ConsoleInput dos_direct_console_input();

// INT 21h AX=4400h, IOCTL get device information of a handle. With carry
// clear, value is the information word, whose bit 7 is set for a device
// and clear for a file; with carry set (failed), value is the DOS error code.
struct DeviceInformation {
    uint16_t value;
    bool failed;
};
DeviceInformation dos_device_information(uint16_t handle);

// INT 21h AX=4406h, IOCTL get input status of a handle: AL, 00h when a
// file is at its end or a device has no character ready, FFh otherwise. A
// failed call (carry set) leaves the DOS error code in AX, whose low byte
// is never 0, so it reads as ready.
uint8_t dos_input_status(uint16_t handle);

// INT 21h AH=4Ah, resize the memory block at segment to paragraphs. The
// outcome is not reported: nothing can act on it.
void dos_resize_memory_block(uint16_t segment, uint16_t paragraphs);

// INT 21h AH=4Ch, terminate with a return code.
[[noreturn]] void dos_terminate(uint8_t return_code);

// INT 10h AH=0Fh, get video mode: the number of columns (AH).
uint8_t bios_video_columns();

// INT 10h AH=12h BL=10h, get EGA information: true when the BIOS answered
// (BL came back other than 10h).
bool bios_ega_information_answered();

// INT 10h AH=06h, scroll window up by lines (0 blanks the window), filling
// with attribute; the window is top..bottom rows and left..right columns.
void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right);

// INT 10h AH=02h, set the cursor of a display page.
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column);

// The BIOS data area byte at 0040h:0084h: rows on screen minus one, kept
// by EGA and later adapters.
uint8_t bios_data_rows_minus_one();

// The program segment prefix: its segment, and one byte of it. The offset
// is a byte, so no read can leave the 256-byte PSP.
uint16_t psp_segment();
uint8_t psp_byte(uint8_t offset);
// Copies count bytes of the PSP from offset on, where offset + count is at
// most 256.
void psp_copy(uint8_t offset, uint8_t count, char* destination);

// Paragraphs from the start of the PSP to the top of the program's stack:
// the size the program's memory block is shrunk to.
uint16_t program_paragraphs();
