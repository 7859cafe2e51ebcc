// The DOS and video BIOS services, one interrupt call each.
//
// The program is one segment, as DOS lays out a .COM program: the PSP at
// offset 0, the code from 100h, then the data and the stack. The MZ header
// gives the PSP's segment as CS and SS, and DOS passes it in DS and ES, so
// the PSP is read through DS and no segment register is loaded at start-up.
// Every wrapper leaves DS, ES and SS as it found them: ES = DS, as g++
// assumes for the string instructions.
//
// The code is 8086 code throughout. g++ -m16 makes 386 code, so the
// assembler is told to accept only what an 8086 has (below): a 32-bit
// register, FS, GS, a 0Fh opcode or a 186 encoding, whether g++ or a
// template wrote it, fails the build. What keeps g++ within that is said
// where it matters: constants are loaded in the templates with 16- and
// 8-bit moves, since g++ loads them into registers as 32-bit immediates; a
// byte is widened to 16 bits in a template (widened, below), since g++
// widens with MOVZX; and nothing may live on the stack, which g++
// addresses through ESP (console/dos/CMakeLists.txt keeps it so).
//
// Each wrapper declares as changed what the service documents as its
// outputs; DOS keeps every other register. The video calls also change AX,
// and scrolling and setting the cursor everything but SP, where BIOSes
// differ most. A resident program hooked into an interrupt may change the
// high half of any 32-bit register, which 8086 code never reads; the
// emulator tests return from every call with new high halves all the same.
#include "console/services.h"
#include "console/temporaries.h"

#ifndef __i386__
#error "console/dos is built with g++ -m16 for real-mode DOS"
#endif

// The program is compiled as one unit with -fwhole-program; the start-up,
// in assembly, enters it here.
extern "C" __attribute__((externally_visible)) [[noreturn]] void start_up();

// Top-level assembly comes before every function g++ writes. .code16
// replaces g++'s .code16gcc, which would give CALL, RET, PUSHF and POPF a
// 32-bit operand size that .arch alone lets through.
asm(".code16\n"
    ".arch i8086\n"
    // The templates load their 16-bit operands with this macro: a zero
    // immediate is cleared with XOR, a byte shorter than a move. It changes
    // the flags, which every template using it declares.
    ".macro load_word value, register\n"
    ".ifc \\value,$0\n"
    "xorw \\register, \\register\n"
    ".else\n"
    "movw \\value, \\register\n"
    ".endif\n"
    ".endm");

namespace {

// A byte as a 16-bit value in a register that has a byte half (AX, BX, CX
// or DX): its high byte cleared with a move, which keeps the flags.
uint16_t widened(uint8_t byte) {
    uint16_t word;
    asm("movb $0, %h[word]" : [word] "=Q"(word) : "0"(byte));
    return word;
}

}  // namespace

// INT 21/AH=40h, write to file or device. In: BX handle, CX count, DS:DX
// bytes. Out: carry clear and AX = bytes written, or carry set and AX =
// error code. The bytes are an input in memory, so they are stored before
// the call.
HandleWrite dos_write_handle(uint16_t handle, const char* bytes, uint16_t count) {
    // BX is loaded in a step of its own, so that the compiler may leave it
    // in place from one write to the next: DOS keeps it. The count's load
    // is volatile: shared, it would have the compiler park a count in
    // another register for a later write of the same size, a move where a
    // load costs as much. A count known only at run time but known to fit
    // a byte (the tail's) is widened from one.
    uint16_t bx;
    asm("movw %[handle], %[bx]" : [bx] "=b"(bx) : [handle] "g"(handle));
    uint16_t cx;
    if (!__builtin_constant_p(count) && __builtin_constant_p(count <= 0xFF) && count <= 0xFF)
        cx = widened(uint8_t(count));
    else
        asm volatile("load_word %[count], %[cx]" : [cx] "=c"(cx) : [count] "g"(count) : "cc");
    uint16_t ax;
    bool failed;
    asm volatile("movw %w[bytes], %%dx\n\t"
                 "movb $0x40, %%ah\n\t"
                 "int $0x21"
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(bx), "c"(cx), [bytes] "g"(bytes), "m"(*(const char(*)[count])bytes)
                 : "dx", "cc");
    return {ax, failed};
}

// INT 21/AH=06h/DL=FFh, direct console input. In: DL = FFh, which DOS
// keeps: loaded by g++ (a byte, so with a byte move), it stays known in
// DL, and a read straight after another, or after 4406h, loads it no
// more. Out: zero flag set when no character is ready, else AL = the
// character.
ConsoleInput dos_direct_console_input() {
    uint8_t character;
    bool none_ready;
    asm volatile("movb $0x06, %%ah\n\t"
                 "int $0x21"
                 : "=a"(character), "=@ccz"(none_ready)
                 : "d"(uint8_t(0xFF))
                 : "cc");
    return {character, !none_ready};
}

// INT 21/AX=4400h, IOCTL: get device information. In: BX handle. Out:
// carry clear and DX = the device information word, or carry set and AX =
// error code.
DeviceInformation dos_device_information(uint16_t handle) {
    uint16_t ax;
    uint16_t dx;
    bool failed;
    asm volatile("load_word %[handle], %%bx\n\t"
                 "movw $0x4400, %%ax\n\t"
                 "int $0x21"
                 : "=a"(ax), "=d"(dx), "=@ccc"(failed)
                 : [handle] "g"(handle)
                 : "bx", "cc");
    return {failed ? ax : dx, failed};
}

// INT 21/AX=4406h, IOCTL: get input status. In: BX handle. Out: carry
// clear and AL = FFh ready (a device) or not at its end (a file), 00h
// not; or carry set and AX = error code, which the caller reads as ready.
uint8_t dos_input_status(uint16_t handle) {
    uint8_t status;
    asm volatile("load_word %[handle], %%bx\n\t"
                 "movw $0x4406, %%ax\n\t"
                 "int $0x21"
                 : "=a"(status)
                 : [handle] "g"(handle)
                 : "bx", "cc");
    return status;
}

// INT 21/AH=4Ah, resize memory block. In: ES block segment, BX new size in
// paragraphs. Out: carry set, AX error and BX the largest size possible on
// failure. ES is the program's segment again after it.
void dos_resize_memory_block(uint16_t segment, uint16_t paragraphs) {
    asm volatile("pushw %%es\n\t"
                 "movw %[segment], %%es\n\t"
                 "movb $0x4A, %%ah\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+b"(paragraphs)
                 : [segment] "r"(segment)
                 : "ax", "cc");
}

// INT 21/AH=4Ch, terminate with return code. In: AL return code. Does not
// return.
void dos_terminate(uint8_t return_code) {
    asm volatile("movw %[function_and_code], %%ax\n\t"
                 "int $0x21"
                 :
                 : [function_and_code] "g"(uint16_t(0x4C00 | return_code))
                 : "ax");
    __builtin_unreachable();
}

// INT 10/AH=0Fh, get current video mode. Out: AL video mode, AH columns,
// BH active page. The columns are taken from AH in the template: g++ would
// shift by 8, which the 8086 cannot do in one instruction.
uint8_t bios_video_columns() {
    uint8_t columns;
    asm volatile("movb $0x0F, %%ah\n\t"
                 "int $0x10\n\t"
                 "movb %%ah, %[columns]"
                 : [columns] "=q"(columns)
                 :
                 : "ax", "bx", "cc");
    return columns;
}

// INT 10/AH=12h/BL=10h, get EGA information. Out: BH colour/mono, BL
// memory size, CH feature bits, CL switch settings; BL stays 10h where no
// EGA BIOS answers.
bool bios_ega_information_answered() {
    uint16_t bx;
    asm volatile("movb $0x10, %%bl\n\t"
                 "movb $0x12, %%ah\n\t"
                 "int $0x10"
                 : "=b"(bx)
                 :
                 : "ax", "cx", "cc");
    return uint8_t(bx) != 0x10;
}

// INT 10/AH=06h, scroll up window. In: AL lines (0 blanks), BH fill
// attribute, CH,CL top left row and column, DH,DL bottom right. Some
// BIOSes destroy BP and DS here, so DS is kept.
void bios_scroll_window_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
                           uint8_t bottom, uint8_t right) {
    // DX is put together in a step of its own: DL where the right column
    // already is, DH from any register or memory.
    uint16_t bottom_right;
    asm("movb %[bottom], %%dh" : "=d"(bottom_right) : "0"(right), [bottom] "qm"(bottom));
    asm volatile("movw %[function], %%ax\n\t"
                 "movw %[attribute], %%bx\n\t"
                 "load_word %[top_left], %%cx\n\t"
                 "pushw %%ds\n\t"
                 "int $0x10\n\t"
                 "popw %%ds"
                 : "+d"(bottom_right)
                 : [function] "g"(uint16_t(0x0600 | lines)), [attribute] "g"(uint16_t(attribute << 8)),
                   [top_left] "g"(uint16_t(top << 8 | left))
                 : "ax", "bx", "cx", "si", "di", "bp", "cc");
}

// INT 10/AH=02h, set cursor position. In: BH page, DH row, DL column.
// Nothing comes back, but BIOSes differ in what they keep.
void bios_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
    asm volatile("load_word %[page], %%bx\n\t"
                 "load_word %[position], %%dx\n\t"
                 "movb $0x02, %%ah\n\t"
                 "int $0x10"
                 :
                 : [page] "g"(uint16_t(page << 8)), [position] "g"(uint16_t(row << 8 | column))
                 : "ax", "bx", "cx", "dx", "si", "di", "bp", "cc");
}

// MEM 0040h:0084h, the rows on screen less one (EGA and later), read
// through ES, which is the data segment again after it.
uint8_t bios_data_rows_minus_one() {
    uint16_t value;
    asm volatile("movw $0x0040, %[value]\n\t"
                 "pushw %%es\n\t"
                 "movw %[value], %%es\n\t"
                 "movb %%es:0x84, %b[value]\n\t"
                 "popw %%es"
                 : [value] "=q"(value));
    return uint8_t(value);
}

// The PSP's segment is the program's one segment, the code's among them.
uint16_t psp_segment() {
    uint16_t segment;
    asm("movw %%cs, %[segment]" : [segment] "=r"(segment));
    return segment;
}

// Reads DS:offset, DS holding the PSP: a constant offset as it is, any
// other through BX, the byte coming back in BL over its address (left to
// choose, g++ puts it in a register it then spills to the stack). Not
// volatile: the PSP does not change while the program runs.
uint8_t psp_byte(uint8_t offset) {
    uint8_t value;
    if (__builtin_constant_p(offset))
        asm("movb %c[offset], %[value]" : [value] "=q"(value) : [offset] "i"(uint16_t(offset)));
    else
        asm("movb (%%bx), %[value]" : [value] "=b"(value) : "b"(widened(offset)));
    return value;
}

// MOVSB from DS:SI to ES:DI, both in the program's one segment.
void psp_copy(uint8_t offset, uint8_t count, char* destination) {
    uint16_t cx = widened(count);
    asm volatile("movw %[source], %%si\n\t"
                 "movw %w[destination], %%di\n\t"
                 "rep movsb"
                 : "=m"(*(char(*)[count])destination), "+c"(cx)
                 : [source] "Q"(widened(offset)), [destination] "g"(destination)
                 : "si", "di");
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
