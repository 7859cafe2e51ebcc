; Where DOS enters the program. DOS passes the PSP segment in ES and sets
; SS:SP from the MZ header: SS is the data segment, SP the top of the stack.
; The start-up ends where start_up begins: the linker script places it
; right after this section, and the code falls through into it.

        bits 16
        section .startup progbits alloc exec

        global dos_entry, dos_startup_end

; The processor check must itself run on an 8086, so it uses nothing newer.
        cpu 8086
too_old:
        push cs
        pop ds
        mov dx, too_old_message
        mov cx, too_old_message_length
        mov bx, 1                       ; standard output
        mov ah, 0x40                    ; write to a handle
        int 0x21
        mov ax, 0x4C01                  ; terminate with return code 1
        int 0x21

too_old_message:
        db "THIS PROGRAM NEEDS A 386 OR LATER", 13, 10
too_old_message_length equ $ - too_old_message

dos_entry:
        cld
        push es                         ; the PSP segment, kept until stored
        ; Try to set FLAGS bit 14 (NT). An 8086 or 186 reads bits 12-15
        ; back set, a 286 in real mode reads them back clear; only a 386
        ; or later keeps bit 14 as written. (Bit 14 rather than IOPL: a
        ; virtual-8086 monitor may refuse IOPL changes.)
        ; The other flags keep their values (IF stays as DOS left it).
        pushf
        pushf
        pop ax
        or ah, 0x40
        push ax
        popf
        pushf
        pop ax
        popf
        and ah, 0xC0
        cmp ah, 0x40
        jne too_old

        cpu 386
        mov ax, ss                      ; the data segment
        mov ds, ax
        mov es, ax
        ; SS:SP is already the top of the data segment's stack; gcc
        ; addresses the stack through ESP, so its high half must be zero.
        ; One instruction changes it, so no interrupt can come in between.
        movzx esp, sp
        pop fs                          ; the PSP's one record: nothing else uses FS
dos_startup_end:

        section .note.GNU-stack noalloc noexec nowrite progbits
