// The DOS and video BIOS services, one interrupt call each.
//
// The code runs in real mode with DS = ES = SS = the data segment; every
// wrapper leaves the segment registers as it found them. The PSP is read
// through FS, which the start-up loads and nothing else uses.
#include "console/services.h"

#ifndef __i386__
#error "console/dos is built with g++ -m16 for real-mode DOS"
#endif

// The program is compiled as one unit with -fwhole-program; the start-up,
// in assembly, enters it here.
extern "C" __attribute__((externally_visible)) [[noreturn]] void start_up();

// Defined by the linker script; the symbol's address is the value.
extern "C" const char dos_program_paragraphs[];

// INT 21h AH=40h. In: BX handle, CX count, DS:DX bytes. Out: carry clear
// and AX = bytes written, or carry set and AX = error code.
HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    uint16_t ax = 0x4000;
    bool failed;
    asm volatile("int $0x21"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(count), "d"(bytes)
                 : "memory");
    return {ax, failed};
}

// INT 21h AH=06h, DL=FFh. Out: zero flag set when no character is ready,
// else AL = the character.
ConsoleInput dos_direct_console_input() {
    uint16_t ax = 0x0600;
    bool none_ready;
    asm volatile("int $0x21" : "+a"(ax), "=@ccz"(none_ready) : "d"(uint16_t(0x00FF)));
    return {uint8_t(ax), !none_ready};
}

// INT 21h AX=4400h. In: BX handle. Out: carry clear and DX = the device
// information word, or carry set and AX = error code.
DeviceInformation dos_device_information(uint16_t handle) {
    uint16_t ax = 0x4400;
    uint16_t dx;
    bool failed;
    asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(handle));
    return {failed ? ax : dx, failed};
}

// INT 21h AH=4Ah. In: ES block segment, BX new size in paragraphs. Out:
// carry set, AX error and BX the largest size possible on failure.
void dos_resize_memory_block(uint16_t segment, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    asm volatile("pushw %%es\n\t"
                 "mov %[segment], %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(paragraphs)
                 : [segment] "r"(segment)
                 : "cc", "memory");
}

// INT 21h AH=4Ch. In: AL return code. Does not return.
void dos_terminate(uint8_t return_code) {
    asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | return_code)));
    __builtin_unreachable();
}

// INT 10h AH=0Fh. Out: AL video mode, AH columns, BH active page.
uint8_t bios_video_columns() {
    uint16_t ax = 0x0F00;
    uint16_t bx;
    asm volatile("int $0x10" : "+a"(ax), "=b"(bx) : : "cc");
    return uint8_t(ax >> 8);
}

// INT 10h AH=12h, BL=10h. Out: BH colour/mono, BL memory size, CH feature
// bits, CL switch settings; BL stays 10h where no EGA BIOS answers.
bool bios_ega_information_answered() {
    uint16_t ax = 0x1200;
    uint16_t bx = 0x0010;
    uint16_t cx;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "=c"(cx) : : "cc");
    return uint8_t(bx) != 0x10;
}

// INT 10h AH=06h. In: AL lines (0 blanks), BH fill attribute, CH,CL top
// left row and column, DH,DL bottom right. Some BIOSes destroy BP and DS
// here, so both are kept.
void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    asm volatile("pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "int $0x10\n\t"
                 "popw %%ds\n\t"
                 "popl %%ebp"
                 :
                 : "a"(uint16_t(0x0600 | lines)), "b"(uint16_t(attribute << 8)),
                   "c"(uint16_t(top << 8 | left)), "d"(uint16_t(bottom << 8 | right))
                 : "cc");
}

// INT 10h AH=02h. In: BH page, DH row, DL column.
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    asm volatile("int $0x10"
                 :
                 : "a"(uint16_t(0x0200)), "b"(uint16_t(page << 8)),
                   "d"(uint16_t(row << 8 | column))
                 : "cc");
}

// Reads 0040h:0084h through ES, which is restored.
uint8_t bios_data_rows_minus_one() {
    uint8_t rows_minus_one;
    asm volatile("pushw %%es\n\t"
                 "mov %[bios_data], %%es\n\t"
                 "movb %%es:0x84, %[rows]\n\t"
                 "popw %%es"
                 : [rows] "=q"(rows_minus_one)
                 : [bios_data] "r"(uint16_t(0x0040)));
    return rows_minus_one;
}

// FS is loaded by the start-up from the ES that DOS passes in.
uint16_t psp_segment() {
    uint16_t segment;
    asm("mov %%fs, %[segment]" : [segment] "=r"(segment));
    return segment;
}

// Reads FS:offset; FS holds the PSP segment.
uint8_t psp_byte(uint8_t offset) {
    uint8_t value;
    // Not volatile: the PSP does not change while the program runs.
    asm("movb %%fs:(%[offset]), %[value]" : [value] "=q"(value) : [offset] "r"(uint32_t(offset)));
    return value;
}

uint16_t program_paragraphs() {
    return uint16_t(reinterpret_cast<uintptr_t>(dos_program_paragraphs));
}
