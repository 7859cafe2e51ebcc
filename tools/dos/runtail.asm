; RUNTAIL: runs a program with a command tail built byte by byte, which
; the shell's own parsing would reshape, and ends with the program's exit
; code.
;   RUNTAIL [/Fxx] program tailfile [recordfile]
; The tail is the bytes of tailfile (at most 127), given to EXEC (INT 21h
; AX=4B00h) with their count in front and a carriage return after.
; /Fxx fills every free memory block with the byte xx (hex) first.
; With recordfile, it records the memory control block chain twice: before
; the EXEC, and at the program's first direct console input (INT 21h
; AH=06h), when it waits for its key; then writes the record:
;   word   the program's PSP segment (0: it never asked for a key)
;   word   RUNTAIL's own PSP segment
;   twice, before and while waiting:
;     byte     blocks recorded (at most 32), then 32 entries of
;     word     the block's MCB segment
;     byte     M, or Z for the last block
;     word     owner (a PSP segment; 0 free)
;     word     size in paragraphs
; On a failure of its own it writes why and ends with exit code FDh (bad
; command line, or a name longer than 79 bytes), FEh (tail file) or FFh
; (EXEC).
        cpu 8086
        org 100h
%include "own_memory.inc"

max_blocks equ 32
entry_size equ 7

        clear_variables_and_keep_own_memory

        call read_command_line
        mov al, exit_bad_command_line
        jc fail
        cmp byte [names_given], 2
        jb fail
        mov dx, tail_name
        mov di, tail_bytes
        mov cx, 127
        call read_tail_file
        mov al, exit_bad_file
        jc fail

        mov ah, 52h                     ; the DOS list of lists: the first
        int 21h                         ; MCB's segment is at ES:BX-2
        mov ax, [es:bx - 2]
        mov [first_mcb], ax

        cmp byte [fill_wanted], 0
        je .memory_as_it_is
        call fill_free_memory
.memory_as_it_is:
        mov di, chain_before
        call record_chain
        mov [runtail_psp], cs
        cmp byte [names_given], 3
        jb .no_hook
        call hook_int21
.no_hook:

        mov si, tail_bytes
        mov dx, program_name
        call exec_program
        sbb al, al                      ; FFh, exit_exec_failed, when EXEC failed
        push ax
        cmp byte [names_given], 3
        jb .no_record
        call unhook_int21
        call write_record
.no_record:
        pop ax
        test al, al
        jnz fail
        jmp exit_with_program_code

; Splits the command tail into /F options and up to three names, each
; stored with a terminating 0. Carry set when a name does not fit.
read_command_line:
        mov si, 81h
.next_word:
        call skip_blanks
        mov al, [si]
        cmp al, 0Dh
        je .done
        cmp al, '/'
        jne .name
        mov al, [si + 1]
        and al, 0DFh
        cmp al, 'F'
        jne .skip_word
        add si, 2
        call read_hex
        jc .skip_word
        mov [fill_byte], al
        mov byte [fill_wanted], 1
        jmp .next_word
.name:
        mov bl, [names_given]
        cmp bl, 3
        jae .skip_word
        xor bh, bh
        shl bx, 1
        mov di, [name_slots + bx]
        inc byte [names_given]
        call copy_word
        jnc .next_word
        ret
.skip_word:
        inc si
        cmp byte [si], ' '
        ja .skip_word
        jmp .next_word
.done:
        clc
        ret

; Fills the data of every free block in the MCB chain with fill_byte.
fill_free_memory:
        mov bp, [first_mcb]
.block:
        mov es, bp
        mov bx, [es:3]                  ; size in paragraphs
        cmp word [es:1], 0              ; owner 0: free
        jne .next_block
        push bx
        mov dx, bp
        inc dx                          ; the block's first paragraph
.chunk:
        test bx, bx
        jz .block_filled
        mov cx, 800h                    ; 32 KiB at a time
        cmp bx, cx
        jae .chunk_size_known
        mov cx, bx
.chunk_size_known:
        sub bx, cx
        mov es, dx
        add dx, cx
        shl cx, 1
        shl cx, 1
        shl cx, 1                       ; eight words a paragraph
        xor di, di
        mov al, [fill_byte]
        mov ah, al
        cld
        rep stosw
        jmp .chunk
.block_filled:
        pop bx
.next_block:
        mov es, bp
        cmp byte [es:0], 'M'
        jne .done
        add bp, bx
        inc bp
        jmp .block
.done:
        ret

; Records the MCB chain at DS:DI: the count byte, then the entries.
; Clobbers AX, BX, CX, DX, DI, ES.
record_chain:
        mov bx, di
        mov byte [bx], 0
        inc di
        mov ax, [first_mcb]
.block:
        cmp byte [bx], max_blocks
        jae .done
        mov es, ax
        mov [di], ax
        mov cl, [es:0]
        mov [di + 2], cl
        mov dx, [es:1]
        mov [di + 3], dx
        mov dx, [es:3]
        mov [di + 5], dx
        add di, entry_size
        inc byte [bx]
        cmp cl, 'M'
        jne .done
        add ax, dx
        inc ax
        jmp .block
.done:
        ret

; INT 21h AH=35h/25h: keep the old vector, point INT 21h at int21_hook.
hook_int21:
        mov ax, 3521h
        int 21h
        mov [old_int21], bx
        mov [old_int21 + 2], es
        mov dx, int21_hook
        mov ax, 2521h
        int 21h
        ret

unhook_int21:
        push ds
        lds dx, [old_int21]
        mov ax, 2521h
        int 21h
        pop ds
        ret

; Runs inside the program's INT 21h calls: at its first AH=06h, notes its
; PSP (AH=62h through the old vector, not through this hook) and the chain.
int21_hook:
        cmp ah, 06h
        jne .chain
        cmp word [cs:program_psp], 0
        jne .chain
        push ax
        push bx
        push cx
        push dx
        push di
        push ds
        push es
        push cs
        pop ds
        mov ah, 62h                     ; get the current PSP: BX
        pushf
        call far [old_int21]
        mov [program_psp], bx
        mov di, chain_waiting
        call record_chain
        pop es
        pop ds
        pop di
        pop dx
        pop cx
        pop bx
        pop ax
.chain:
        jmp far [cs:old_int21]

; Creates recordfile and writes the record into it.
write_record:
        mov dx, record_name
        mov si, record
        mov cx, record_size
        jmp write_new_file

name_slots:
        dw program_name, tail_name, record_name

%include "helpers.inc"
        failure_exit "RUNTAIL"

        section .bss
bss_start:
names_given:
        resb 1
fill_wanted:
        resb 1
fill_byte:
        resb 1
first_mcb:
        resw 1
old_int21:
        resd 1
program_name:
        resb name_bytes
tail_name:
        resb name_bytes
record_name:
        resb name_bytes
tail_bytes:
        resb 1 + 127 + 1
record:
program_psp:
        resw 1
runtail_psp:
        resw 1
chain_before:
        resb 1 + max_blocks * entry_size
chain_waiting:
        resb 1 + max_blocks * entry_size
record_size equ $ - record
        resb 256
stack_top:
program_end:
