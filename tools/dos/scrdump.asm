; SCRDUMP: writes the text screen and the cursor to standard output, as
; bytes: rows, columns, the cursor row and column of page 0, then rows
; times columns cells (character, attribute) from B800:0. The columns come
; from the BIOS data area (0040:004A); the rows from 0040:0084 plus 1 when
; the EGA information query (INT 10h AH=12h BL=10h) answers, else 25.
        cpu 8086
        org 100h

        mov ax, 40h
        mov es, ax
        mov al, [es:4Ah]
        mov [columns], al

        mov ah, 12h                     ; get EGA information
        mov bl, 10h
        int 10h
        mov al, 25
        cmp bl, 10h                     ; BL unchanged: no EGA or later
        je .rows_known
        mov al, [es:84h]
        inc al
.rows_known:
        mov [rows], al

        mov ah, 03h                     ; INT 10h AH=03h: read the cursor
        xor bh, bh                      ; of page 0: DH row, DL column
        int 10h
        mov [cursor_row], dh
        mov [cursor_column], dl

        mov dx, rows
        mov cx, 4
        call write_stdout

        mov al, [rows]
        mul byte [columns]
        shl ax, 1                       ; two bytes a cell
        mov cx, ax
        push ds
        mov ax, 0B800h
        mov ds, ax
        xor dx, dx
        call write_stdout
        pop ds
        xor al, al
        jmp exit_with_al

rows:
        db 0
columns:
        db 0
cursor_row:
        db 0
cursor_column:
        db 0

%include "helpers.inc"
