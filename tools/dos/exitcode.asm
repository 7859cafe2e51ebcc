; EXITCODE: writes the exit code of the program that ran just before it
; and how that program ended, from INT 21h AH=4Dh, as "CC TT": the code
; (AL) and the termination type (AH: 00 normal, 01 Ctrl-C, 02 critical
; error, 03 resident), in hex.
        cpu 8086
        org 100h

        call write_exit_code
        xor al, al
        jmp exit_with_al

%include "helpers.inc"
