; SCRFILL: fills the text screen with letters A..Z in attribute 1Eh and
; puts the cursor of page 0 at row 10, column 20, so that a later clearing
; shows in every cell and in the cursor. It fills the first 16 KiB of
; B800:0, which covers page 0 of every text mode up to 80x50.
        cpu 8086
        org 100h

        mov ax, 0B800h
        mov es, ax
        xor di, di
        mov cx, 8192                    ; cells in 16 KiB
        mov ax, 1E41h                   ; 'A' in yellow on blue
        cld
.next_cell:
        stosw
        inc al
        cmp al, 'Z'
        jbe .same_letter_run
        mov al, 'A'
.same_letter_run:
        loop .next_cell

        mov ah, 02h                     ; INT 10h AH=02h: set the cursor
        xor bh, bh                      ; page 0
        mov dx, 0A14h                   ; row 10, column 20
        int 10h
        xor al, al
        jmp exit_with_al

%include "helpers.inc"
