; KEYSTUFF: puts keys into the BIOS keyboard buffer, as if typed ahead.
; Each argument is one key as four hex digits, scan code then character:
; KEYSTUFF 1E61 3B00 2E03 types a, F1 and Ctrl-C. The buffer takes 15.
        cpu 8086
        org 100h

        mov si, 81h
.next_key:
        call skip_blanks
        call read_hex
        jc .done
        mov cx, ax                      ; CH = scan code, CL = character
        mov ah, 05h                     ; INT 16h AH=05h: store a keystroke
        int 16h
        jmp .next_key
.done:
        xor al, al
        jmp exit_with_al

%include "helpers.inc"
