; PAGERUN: runs a program with a command tail taken byte for byte from a
; file, through no shell, then reports how it ended as EXITCODE does.
;   PAGERUN program tailfile
; The tail is the bytes of tailfile, given to EXEC (INT 21h AX=4B00h) with
; their count in front and a carriage return after. The PSP holds 127
; bytes from offset 81h, so a tail longer than 126 bytes would lose its
; carriage return: such a file is refused, never cut. After the program,
; writes "CC TT" (exit code, termination type) and ends with its exit
; code. On a failure of its own it writes why and ends with exit code FDh
; (bad command line), FEh (tail file unreadable or too long) or FFh (EXEC).
        cpu 8086
        org 100h
%include "own_memory.inc"

most_tail_bytes equ 126

        clear_variables_and_keep_own_memory

        mov si, 81h
        mov di, program_name
        call copy_word
        mov di, tail_name
        call copy_word
        mov al, 0FDh
        cmp byte [tail_name], 0
        je fail

        mov dx, tail_name
        mov di, tail_bytes
        mov cx, most_tail_bytes + 1     ; one more, to see a longer file
        call read_tail_file
        mov al, 0FEh
        jc fail
        cmp byte [tail_bytes], most_tail_bytes
        ja fail

        mov si, tail_bytes
        mov dx, program_name
        call exec_program
        mov al, 0FFh
        jc fail
        call write_exit_code
        jmp exit_with_al

; Writes the failure message and ends with exit code AL.
fail:
        mov dx, failure_text
        mov cx, failure_text_length
        jmp write_and_exit_with_al

failure_text:
        db "PAGERUN FAILED", 13, 10
failure_text_length equ $ - failure_text

%include "helpers.inc"

        section .bss
bss_start:
program_name:
        resb 80
tail_name:
        resb 80
tail_bytes:
        resb 1 + most_tail_bytes + 1 + 1
        resb 256
stack_top:
program_end:
