; EXITCODE: writes the exit code of the program that ran just before it
; and how that program ended, from INT 21h AH=4Dh, as "CC TT": the code
; (AL) and the termination type (AH: 00 normal, 01 Ctrl-C, 02 critical
; error, 03 resident), in hex.
        cpu 8086
        org 100h

        mov ah, 4Dh                     ; get the return code of a child
        int 21h
        push ax
        call write_hex_byte
        mov dx, separator
        mov cx, 1
        call write_stdout
        pop ax
        mov al, ah
        call write_hex_byte
        xor al, al
        jmp exit_with_al

separator:
        db " "

%include "helpers.inc"
