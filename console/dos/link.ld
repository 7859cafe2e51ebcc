/* The DOS executable: an MZ header, then one segment laid out as DOS lays
   out a .COM program. The PSP takes offsets 0 to FFh; the code follows at
   100h, then the constants and variables, then the bss and the stack. The
   header's CS and SS are FFF0h, the PSP's segment relative to the load
   segment, so the code's offsets, the data's and the PSP's are all in one
   segment without a relocation. objcopy writes the loadable sections by
   load address. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dos_entry)

/* dos_stack_bytes, the stack's size, comes from the build (--defsym). */
HEADER_SIZE = 32;
PSP_SIZE = 0x100;
PSP_SEGMENT_FROM_LOAD_SEGMENT = 0xFFF0;
/* A file within one 512-byte sector loads with one read of the disk; each
   sector more costs a revolution or more on a floppy. */
SECTOR_SIZE = 512;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                        /* signature "MZ" */
        SHORT(dos_file_size % 512)           /* bytes in the last 512-byte page */
        SHORT((dos_file_size + 511) / 512)   /* pages in the file, the last one partial */
        SHORT(0)                             /* relocation entries: none */
        SHORT(HEADER_SIZE / 16)              /* header size in paragraphs */
        SHORT(dos_min_extra_paragraphs)      /* paragraphs needed beyond the image: bss, stack */
        SHORT(0xFFFF)                        /* paragraphs wanted at most: all; start-up gives back */
        SHORT(PSP_SEGMENT_FROM_LOAD_SEGMENT) /* SS: the PSP's segment */
        SHORT(dos_stack_top)                 /* SP */
        SHORT(0)                             /* checksum: not used */
        SHORT(dos_entry)                     /* IP */
        SHORT(PSP_SEGMENT_FROM_LOAD_SEGMENT) /* CS: the PSP's segment */
        SHORT(0x1C)                          /* offset of the relocation table */
        SHORT(0)                             /* overlay number */
        FILL(0)
        . = HEADER_SIZE;
    }

    /* A gap in the code is filled with NOPs, which the 8086 has: ld's own
       fill is 66h 90h, an operand-size prefix. */
    .text PSP_SIZE : AT(HEADER_SIZE)
    {
        *(.startup)
        KEEP(*(.text.start_up))
        *(.text .text.*)
    } =0x90909090

    .data : AT(HEADER_SIZE + SIZEOF(.text))
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    dos_file_size = HEADER_SIZE + SIZEOF(.text) + SIZEOF(.data);

    /* Nothing clears the bss: the program writes what it reads there. */
    .bss (NOLOAD) :
    {
        *(.bss .bss.*)
        . = ALIGN(16);
        . += dos_stack_bytes;
        dos_stack_top = .;
    }

    /* Paragraphs from the start of the PSP to the top of the stack, and
       beyond the image's, as DOS rounds the image up to paragraphs. */
    dos_program_paragraphs = dos_stack_top / 16;
    dos_min_extra_paragraphs = (dos_stack_top - PSP_SIZE - (SIZEOF(.text) + SIZEOF(.data)) + 15) / 16;

    ASSERT(dos_stack_top <= 0xFFF0, "the PSP, code, data and stack exceed one 64 KiB segment")
    ASSERT(dos_stack_top % 16 == 0, "the stack top must end a paragraph")
    ASSERT(dos_file_size <= SECTOR_SIZE, "the executable outgrows one 512-byte sector")
    ASSERT(start_up == dos_startup_end, "the start-up falls through into start_up, so it must follow")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) *(.rel.*) *(.got*) *(.iplt) *(.igot*) }
}
