; KEYDRAIN: reads every key still waiting, through INT 21h AH=06h (the
; same service the programs poll), and writes each byte it got as two hex
; digits. An extended key shows as 00 and its scan code. Nothing waiting
; writes nothing.
        cpu 8086
        org 100h

.next_byte:
        mov ah, 06h                     ; direct console input
        mov dl, 0FFh
        int 21h                         ; ZF set: nothing waiting
        jz .done
        call write_hex_byte
        jmp .next_byte
.done:
        xor al, al
        jmp exit_with_al

%include "helpers.inc"
