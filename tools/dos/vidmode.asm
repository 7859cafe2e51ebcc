; VIDMODE: sets a text mode by its shape: VIDMODE 25 (80x25), 43 (80x43
; on EGA or VGA), 50 (80x50 on VGA) or 40 (40x25).
;   25: 400 scan lines (AX=1202h BL=30h), then mode 3.
;   43: 350 scan lines (AX=1201h BL=30h), mode 3, the 8x8 font (AX=1112h).
;       On EGA mode 3 has 350 lines already and the scan-line call does
;       nothing.
;   50: 400 scan lines, mode 3, the 8x8 font.
;   40: 400 scan lines, then mode 1.
; Anything else sets nothing and ends with exit code 1.
        cpu 8086
        org 100h

        mov si, 81h
        call skip_blanks
        mov ax, [si]
        mov bx, shapes
.next_shape:
        cmp byte [bx], 0
        je .unknown
        cmp ax, [bx]
        je .found
        add bx, shape_size
        jmp .next_shape
.unknown:
        mov al, 1
        jmp exit_with_al

.found:
        push bx
        mov ah, 12h                     ; select scan lines for the next mode
        mov al, [bx + 2]
        mov bl, 30h
        int 10h
        pop bx
        push bx
        mov al, [bx + 3]                ; INT 10h AH=00h: set the mode
        xor ah, ah
        int 10h
        pop bx
        cmp byte [bx + 4], 0
        je .done
        mov ax, 1112h                   ; load the 8x8 font into block 0
        xor bl, bl
        int 10h
.done:
        xor al, al
        jmp exit_with_al

; Per shape: its two digits, the AL for AH=12h BL=30h (1: 350 lines,
; 2: 400 lines), the mode, and whether the 8x8 font follows.
shapes:
        db "25", 2, 3, 0
shape_size equ $ - shapes
        db "43", 1, 3, 1
        db "50", 2, 3, 1
        db "40", 2, 1, 0
        db 0

%include "helpers.inc"
