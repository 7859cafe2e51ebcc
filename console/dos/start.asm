; Where DOS enters the program. The MZ header makes CS and SS the PSP's
; segment, with SP at the top of the stack, and DOS passes the PSP's segment
; in DS and ES: the program's one segment is addressable from the first
; instruction on, and nothing needs loading.
; The start-up ends where start_up begins: the linker script places it
; right after this section, and the code falls through into it.

        bits 16
        cpu 8086
        section .startup progbits alloc exec

        global dos_entry, dos_startup_end

dos_entry:
        cld                             ; the copy of the tail counts upwards
dos_startup_end:

        section .note.GNU-stack noalloc noexec nowrite progbits
