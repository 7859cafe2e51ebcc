; SHOWTAIL: writes its own command tail as DOS put it in the PSP: the
; length byte at 80h, then that many bytes from 81h (at most 127, where
; the PSP ends).
        cpu 8086
        org 100h

        mov cl, [80h]
        cmp cl, 127
        jbe .length_fits
        mov cl, 127
.length_fits:
        xor ch, ch
        inc cx                          ; the length byte itself
        mov dx, 80h
        call write_stdout
        xor al, al
        jmp exit_with_al

%include "helpers.inc"
