// The DOS and video BIOS services, one interrupt call each.
//
// The code runs in real mode with DS = ES = SS = the data segment; every
// wrapper leaves DS, ES and SS as it found them. The PSP is read through
// FS, which the start-up loads, and the BIOS data area through GS.
//
// Each wrapper declares as changed what the service documents as its
// outputs, and what BIOSes are known to destroy: AX for every video call,
// everything but SP for scrolling and setting the cursor, where BIOSes
// differ most. g++ -m16 treats the general registers as 32 bits wide, yet
// a resident program hooked into an interrupt may change any high half:
// the emulator tests return from every call with new high halves, so
// nothing may keep a 32-bit value in a register across one. Constants are
// loaded in the templates with 16- and 8-bit moves, which g++ would load
// as 32-bit immediates.
#include "console/services.h"
#include "console/state.h"

#ifndef __i386__
#error "console/dos is built with g++ -m16 for real-mode DOS"
#endif

// The program is compiled as one unit with -fwhole-program; the start-up,
// in assembly, enters it here.
extern "C" __attribute__((externally_visible)) [[noreturn]] void start_up();

// The templates load their 16-bit operands with this macro: a zero
// immediate is cleared with XOR, a byte shorter than a move. It changes the
// flags, which every template using it declares.
asm(".macro load_word value, register\n"
    ".ifc \\value,$0\n"
    "xorw \\register, \\register\n"
    ".else\n"
    "movw \\value, \\register\n"
    ".endif\n"
    ".endm");

// INT 21h AH=40h. In: BX handle, CX count, DS:DX bytes. Out: carry clear
// and AX = bytes written, or carry set and AX = error code. The bytes are
// an input in memory, so they are stored before the call.
HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    uint16_t ax;
    bool failed;
    // DOS keeps BX, so the compiler may leave the handle there from one
    // write to the next; loaded here, it takes a 16-bit move.
    uint16_t bx;
    asm("movw %[handle], %[bx]" : [bx] "=b"(bx) : [handle] "g"(handle));
    asm volatile("load_word %[count], %%cx\n\t"
                 "movw %w[bytes], %%dx\n\t"
                 "movb $0x40, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(bx), [count] "g"(count), [bytes] "g"(bytes),
                   "m"(*(const char(*)[count])bytes)
                 : "ecx", "edx");
    return {ax, failed};
}

// INT 21h AH=06h, DL=FFh. Out: zero flag set when no character is ready,
// else AL = the character.
ConsoleInput dos_direct_console_input() {
    uint8_t character;
    bool none_ready;
    asm volatile("movb $0xFF, %%dl\n\t"
                 "movb $0x06, %%ah\n\t"
                 "int $0x21"
                 : "=a"(character), "=@ccz"(none_ready)
                 :
                 : "edx");
    return {character, !none_ready};
}

// INT 21h AX=4400h. In: BX handle. Out: carry clear and DX = the device
// information word, or carry set and AX = error code.
DeviceInformation dos_device_information(uint16_t handle) {
    uint16_t ax;
    uint16_t dx;
    bool failed;
    asm volatile("load_word %[handle], %%bx\n\t"
                 "movw $0x4400, %%ax\n\t"
                 "int $0x21"
                 : "=a"(ax), "=d"(dx), "=@ccc"(failed)
                 : [handle] "g"(handle)
                 : "ebx");
    return {failed ? ax : dx, failed};
}

// INT 21h AH=4Ah. In: ES block segment, BX new size in paragraphs. Out:
// carry set, AX error and BX the largest size possible on failure.
void dos_resize_memory_block(uint16_t segment, uint16_t paragraphs) {
    asm volatile("movw %%cx, %%es\n\t"
                 "movb $0x4A, %%ah\n\t"
                 "int $0x21\n\t"
                 "pushw %%ds\n\t"
                 "popw %%es"
                 : "+c"(segment), "+b"(paragraphs)
                 :
                 : "eax", "cc");
}

// INT 21h AH=4Ch. In: AL return code. Does not return.
void dos_terminate(uint8_t return_code) {
    asm volatile("movw %[function_and_code], %%ax\n\t"
                 "int $0x21"
                 :
                 : [function_and_code] "g"(uint16_t(0x4C00 | return_code))
                 : "eax");
    __builtin_unreachable();
}

// INT 10h AH=0Fh. Out: AL video mode, AH columns, BH active page.
uint8_t bios_video_columns() {
    uint16_t ax;
    asm volatile("movb $0x0F, %%ah\n\t"
                 "int $0x10"
                 : "=a"(ax)
                 :
                 : "ebx", "cc");
    return uint8_t(ax >> 8);
}

// INT 10h AH=12h, BL=10h. Out: BH colour/mono, BL memory size, CH feature
// bits, CL switch settings; BL stays 10h where no EGA BIOS answers.
bool bios_ega_information_answered() {
    uint16_t bx;
    asm volatile("movb $0x10, %%bl\n\t"
                 "movb $0x12, %%ah\n\t"
                 "int $0x10"
                 : "=b"(bx)
                 :
                 : "eax", "ecx", "cc");
    return uint8_t(bx) != 0x10;
}

// INT 10h AH=06h. In: AL lines (0 blanks), BH fill attribute, CH,CL top
// left row and column, DH,DL bottom right. Some BIOSes destroy BP and DS
// here, so DS is kept.
void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    // DX is put together from its two bytes in a step of its own, where the
    // bytes may come from any register.
    uint16_t bottom_right;
    asm("movb %[right], %%dl\n\t"
        "movb %[bottom], %%dh"
        : "=&d"(bottom_right)
        : [right] "qm"(right), [bottom] "qm"(bottom));
    asm volatile("movw %[function], %%ax\n\t"
                 "movw %[attribute], %%bx\n\t"
                 "load_word %[top_left], %%cx\n\t"
                 "pushw %%ds\n\t"
                 "int $0x10\n\t"
                 "popw %%ds"
                 : "+d"(bottom_right)
                 : [function] "g"(uint16_t(0x0600 | lines)), [attribute] "g"(uint16_t(attribute << 8)),
                   [top_left] "g"(uint16_t(top << 8 | left))
                 : "eax", "ebx", "ecx", "esi", "edi", "ebp", "cc");
}

// INT 10h AH=02h. In: BH page, DH row, DL column. Nothing comes back, but
// BIOSes differ in what they keep.
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    asm volatile("load_word %[page], %%bx\n\t"
                 "load_word %[position], %%dx\n\t"
                 "movb $0x02, %%ah\n\t"
                 "int $0x10"
                 :
                 : [page] "g"(uint16_t(page << 8)), [position] "g"(uint16_t(row << 8 | column))
                 : "eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "cc");
}

// Reads 0040h:0084h through GS, which nothing else uses.
uint8_t bios_data_rows_minus_one() {
    uint8_t rows_minus_one;
    asm volatile("pushw $0x0040\n\t"
                 "popw %%gs\n\t"
                 "movb %%gs:0x84, %[rows]"
                 : [rows] "=q"(rows_minus_one));
    return rows_minus_one;
}

// FS is loaded by the start-up from the ES that DOS passes in.
uint16_t psp_segment() {
    uint16_t segment;
    asm("movw %%fs, %[segment]" : [segment] "=r"(segment));
    return segment;
}

// Reads FS:offset, FS holding the PSP segment, with a 16-bit address: a
// constant offset as it is, any other through BX. Not volatile: the PSP
// does not change while the program runs.
uint8_t psp_byte(uint8_t offset) {
    uint8_t value;
    if (__builtin_constant_p(offset))
        asm("movb %%fs:%c[offset], %[value]" : [value] "=q"(value) : [offset] "i"(uint16_t(offset)));
    else
        asm("movb %%fs:(%%bx), %[value]" : [value] "=q"(value) : "b"(uint16_t(offset)));
    return value;
}

// MOVSB from FS:SI to ES:DI: DS is pointed at the PSP for the copy, and
// back at the data segment after it.
void psp_copy(uint8_t offset, uint8_t count, char* destination) {
    asm volatile("movw %[source], %%si\n\t"
                 "movw %w[destination], %%di\n\t"
                 "movw %[count], %%cx\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%fs\n\t"
                 "popw %%ds\n\t"
                 "rep movsb\n\t"
                 "popw %%ds"
                 : "=m"(*(char(*)[count])destination)
                 : [source] "g"(uint16_t(offset)), [destination] "g"(destination),
                   [count] "g"(uint16_t(count))
                 : "ecx", "esi", "edi");
}

// Defined by the linker script; the symbol's address is the value.
uint16_t program_paragraphs() {
    uint16_t paragraphs;
    asm("movw $dos_program_paragraphs, %[paragraphs]" : [paragraphs] "=r"(paragraphs));
    return paragraphs;
}

// Nothing counts temporaries in the DOS executable.
void temporary_made() {}
void temporary_released() {}
