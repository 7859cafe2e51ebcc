; RUNINPUT: runs a program with its standard input taken from a file or a
; device, and keeps what the program left unread of it.
;   RUNINPUT inputfile leftfile program
; Opens inputfile for reading and makes it handle 0 (INT 21h AH=46h), as
; the shell's < does, then runs program (INT 21h AX=4B00h) with an empty
; tail. The program inherits the open file, and with it the file's
; position, so what RUNINPUT reads on handle 0 afterwards, up to the end
; (at most 256 bytes), is what the program left; it goes into leftfile.
; The shell's < would have closed the file by then. A device has no
; position and may never end: then leftfile is not written. Ends with the
; program's exit code; on a failure of its own it writes why and ends with
; exit code FDh (bad command line, or a name longer than 79 bytes), FEh
; (inputfile) or FFh (EXEC).
        cpu 8086
        org 100h
%include "own_memory.inc"

most_left equ 256

        clear_variables_and_keep_own_memory

        mov si, 81h
        mov di, input_name
        call copy_word
        jc .bad_command_line
        mov di, left_name
        call copy_word
        jc .bad_command_line
        mov di, program_name
        call copy_word
        jc .bad_command_line
        cmp byte [program_name], 0
        je .bad_command_line

        mov ax, 3D00h                   ; open for reading
        mov dx, input_name
        int 21h
        mov bx, ax
        mov al, exit_bad_file
        jc fail
        xor cx, cx
        mov ah, 46h                     ; force handle 0 onto it
        int 21h
        mov al, exit_bad_file
        jc fail
        mov ah, 3Eh                     ; handle 0 keeps it open
        int 21h

        mov si, empty_tail
        mov dx, program_name
        call exec_program
        mov al, exit_exec_failed
        jc fail

        mov ax, 4400h                   ; IOCTL: device information
        xor bx, bx
        int 21h
        test dl, 80h                    ; set for a device
        jnz .no_record
        call read_what_is_left
        mov dx, left_name
        mov si, left_bytes
        mov cx, [left_count]
        call write_new_file
.no_record:
        jmp exit_with_program_code
.bad_command_line:
        mov al, exit_bad_command_line
        jmp fail

; Reads handle 0 to its end, or until left_bytes is full.
read_what_is_left:
        mov ah, 3Fh                     ; read from a handle
        xor bx, bx
        mov cx, most_left
        sub cx, [left_count]
        jz .done
        mov dx, left_bytes
        add dx, [left_count]
        int 21h
        jc .done
        test ax, ax
        jz .done
        add [left_count], ax
        jmp read_what_is_left
.done:
        ret

; The empty command tail the program gets.
empty_tail:
        db 0, 0Dh

%include "helpers.inc"
        failure_exit "RUNINPUT"

        section .bss
bss_start:
input_name:
        resb name_bytes
left_name:
        resb name_bytes
program_name:
        resb name_bytes
left_count:
        resw 1
left_bytes:
        resb most_left
        resb 256
stack_top:
program_end:
