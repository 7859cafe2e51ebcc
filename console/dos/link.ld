/* The DOS executable: an MZ header, the code segment, then the data
   segment (constants, variables, the bss and the stack above them).
   Code and data each start at offset 0 of their own segment; the header's
   SS names the data segment, so the start-up finds DS without a
   relocation. objcopy writes the loadable sections by load address. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dos_entry)

/* dos_stack_bytes, the stack's size, comes from the build (--defsym). */
HEADER_SIZE = 32;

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
        SHORT(dos_code_paragraphs)           /* SS, relative to the load segment: the data segment */
        SHORT(dos_stack_top)                 /* SP */
        SHORT(0)                             /* checksum: not used */
        SHORT(dos_entry)                     /* IP */
        SHORT(0)                             /* CS, relative to the load segment */
        SHORT(0x1C)                          /* offset of the relocation table */
        SHORT(0)                             /* overlay number */
        FILL(0)
        . = HEADER_SIZE;
    }

    .text 0 : AT(HEADER_SIZE)
    {
        *(.startup)
        KEEP(*(.text.start_up))
        *(.text .text.*)
        . = ALIGN(16);
    }
    dos_code_paragraphs = SIZEOF(.text) / 16;

    .data 0 : AT(HEADER_SIZE + SIZEOF(.text))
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

    /* Paragraphs from the start of the PSP to the top of the stack. */
    dos_program_paragraphs = 0x10 + dos_code_paragraphs + dos_stack_top / 16;
    dos_min_extra_paragraphs = (dos_stack_top - SIZEOF(.data) + 15) / 16;

    ASSERT(dos_stack_top <= 0xFFF0, "the data segment and stack exceed 64 KiB")
    ASSERT(SIZEOF(.text) <= 0x10000, "the code exceeds one 64 KiB segment")
    ASSERT(dos_stack_top % 16 == 0, "the stack top must end a paragraph")
    ASSERT(start_up == dos_startup_end, "the start-up falls through into start_up, so it must follow")

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) *(.rel.*) *(.got*) *(.iplt) *(.igot*) }
}
