; PAGERUN: runs a program with a command tail taken byte for byte from a
; file, through no shell, then reports how it ended as EXITCODE does.
;   PAGERUN program tailfile [resultfile]
; The tail is the bytes of tailfile, given to EXEC (INT 21h AX=4B00h) with
; their count in front and a carriage return after. The PSP holds 127
; bytes from offset 81h, so a tail longer than 126 bytes would lose its
; carriage return: such a file is refused, never cut. After the program,
; writes "CC TT" (exit code, termination type) and ends with its exit
; code; with a resultfile, it then creates it holding those two values as
; two bytes, code then type, which no output of the program can stand in
; for. On a failure of its own it writes why and ends with exit code FDh
; (bad command line, or a name longer than 79 bytes), FEh (tail file
; unreadable or too long) or FFh (EXEC).
        cpu 8086
        org 100h
%include "own_memory.inc"

most_tail_bytes equ 126

        clear_variables_and_keep_own_memory

        mov si, 81h
        mov di, program_name
        call copy_word
        jc .bad_command_line
        mov di, tail_name
        call copy_word
        jc .bad_command_line
        cmp byte [tail_name], 0
        je .bad_command_line
        mov di, result_name
        call copy_word
        jc .bad_command_line

        mov dx, tail_name
        mov di, tail_bytes
        mov cx, most_tail_bytes + 1     ; one more, to see a longer file
        call read_tail_file
        mov al, exit_bad_file
        jc fail
        cmp byte [tail_bytes], most_tail_bytes
        ja fail

        mov si, tail_bytes
        mov dx, program_name
        call exec_program
        mov al, exit_exec_failed
        jc fail
        call write_exit_code            ; AX: the code and the type
        mov [result], ax
        cmp byte [result_name], 0
        je .done
        mov dx, result_name
        mov si, result
        mov cx, 2
        call write_new_file
.done:
        mov al, [result]
        jmp exit_with_al
.bad_command_line:
        mov al, exit_bad_command_line
        jmp fail

%include "helpers.inc"
        failure_exit "PAGERUN"

        section .bss
bss_start:
program_name:
        resb name_bytes
tail_name:
        resb name_bytes
result_name:
        resb name_bytes
result:
        resw 1
tail_bytes:
        resb 1 + most_tail_bytes + 1 + 1
        resb 256
stack_top:
program_end:
