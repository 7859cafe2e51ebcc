; PROGRAM1's whole run written by hand for the 8086: the reference that
; bench/run measures the C++ build against (what its size, memory and
; instruction counts could be at best), and that the emulator tests run
; beside the executables, so that a failure it shares points at the
; harness rather than at the programs. It makes the same service calls with
; the same registers and writes the same bytes in the same ten writes.
;
; nasm -f bin -I./ -DSTACK_BYTES=n -o REFERENCE.EXE tools/reference/reference.asm
; from the project's folder, which its include is named from.
;
; DOS loads the image at PSP:0100h and enters with DS = ES = the PSP, so
; one segment addresses the texts (assembled at 100h) and the command tail
; in the PSP: nothing is copied and no segment register is reloaded. It
; needs no processor check: it runs on any of them.

cpu 8086
bits 16

; The DOS build's stack size, DOS_STACK_BYTES of the CMake project.
%ifndef STACK_BYTES
%error "STACK_BYTES: assemble with -DSTACK_BYTES=n, the DOS build's stack size"
%endif

psp_paragraphs      equ 10h
psp_tail_length     equ 80h
psp_tail_start      equ 81h
tail_capacity       equ 127
standard_output     equ 1
fill_attribute      equ 07h
rows_without_ega    equ 25
bios_data_segment   equ 40h
bios_rows_minus_one equ 84h

%include "tools/nasm/mz_header.inc"
mz_header image_bytes, stack_paragraphs - image_paragraphs, stack_top, start - image_start

section image vstart=100h follows=header

image_start:

; Writes %1 bytes from DS:DX to standard output (BX). INT 21h AH=40h keeps
; BX, CX and DX; a failed or short write changes nothing that follows.
%macro write_stdout 1
    mov cx, %1
    mov ah, 40h
    int 21h
%endmacro

start:
    ; Everything past the stack top goes back to DOS. ES = the PSP.
    mov bx, resident_paragraphs
    mov ah, 4Ah                         ; resize memory block
    int 21h

    ; Clear the screen: columns from the video mode, rows from the BIOS
    ; data area when an EGA BIOS answers, else 25.
    mov ah, 0Fh                         ; get video mode: AH = columns
    int 10h
    mov dl, ah
    dec dl
    mov ah, 12h                         ; EGA information; DX is kept
    mov bl, 10h
    int 10h
    mov dh, rows_without_ega - 1
    cmp bl, 10h
    je .blank
    mov ax, bios_data_segment           ; ES is free once the block is resized
    mov es, ax
    mov dh, [es:bios_rows_minus_one]
.blank:
    mov ax, 0600h                       ; scroll window up, AL = 0: blank it
    mov bh, fill_attribute
    xor cx, cx
    int 10h
    mov ah, 02h                         ; set cursor: page 0, row 0, column 0
    xor bh, bh
    xor dx, dx
    int 10h

    mov bx, standard_output
    mov dx, announce
    write_stdout announce_bytes

    ; The command tail, less leading blanks and tabs, written from the PSP.
    ; CH is still 0 from the announce's count.
    mov si, psp_tail_start
    mov cl, [psp_tail_length]
    cmp cl, tail_capacity
    jbe .strip
    mov cl, tail_capacity
.strip:
    jcxz .tail
    mov al, [si]
    cmp al, ' '
    je .skip
    cmp al, 9
    jne .tail
.skip:
    inc si
    dec cx
    jmp .strip
.tail:
    mov dx, si
    mov ah, 40h
    int 21h

    mov dx, line_end
    write_stdout line_end_bytes
    write_stdout 0                      ; the empty line: nothing, then its end
    write_stdout line_end_bytes
    mov dx, prompt
    write_stdout prompt_bytes

    ; Wait for a key. Standard input is asked about once, before the first
    ; read. A device, the keyboard among them, is polled until a key comes;
    ; so is standard input when the query fails. A file is asked before
    ; each read whether a byte is left, and its end ends the wait without
    ; a read: a kernel asked by 06h for a byte past a file's end may switch
    ; standard input to the console. On a file the wait ends at the first
    ; key or at the end, so it has no loop. INT 21h AH=06h and AX=4406h keep
    ; DL = FFh: input, not output. After 00h, the second byte is the key
    ; whatever it is, 00h included.
    mov ax, 4400h                       ; get device information
    xor bx, bx                          ; of standard input, BX = 0 from here
    int 21h
    jc .device
    test dl, 80h
    jz .file
.device:
    mov dl, 0FFh
.poll:
    mov ah, 06h                         ; direct console input, no wait
    int 21h
    jz .poll
    test al, al
    jnz .closing
    mov ah, 06h                         ; an extended key: its scan code
    int 21h
    jnz .closing
    jmp .poll

.file:
    mov dl, 0FFh
    mov ax, 4406h                       ; get input status: AL = 00h at the end
    int 21h
    test al, al                         ; (a failed query's error code is not 0)
    jz .closing
    mov ah, 06h
    int 21h
    jz .closing                         ; nothing ready: the end all the same
    test al, al
    jnz .closing
    mov ax, 4406h                       ; an extended key: is its scan code there?
    int 21h
    test al, al
    jz .closing
    mov ah, 06h
    int 21h

.closing:
    mov bx, standard_output
    mov dx, line_end
    write_stdout 0
    write_stdout line_end_bytes
    write_stdout 0
    write_stdout line_end_bytes
    mov ax, 4C00h                       ; terminate, return code 0
    int 21h

announce:   db 'NOW EXECUTING PROGRAM1 '
announce_bytes equ $ - announce
prompt:     db 'PRESS ANY KEY TO CONTINUE -->'
prompt_bytes equ $ - prompt
line_end:   db 13, 10
line_end_bytes equ $ - line_end

image_end:

image_bytes         equ image_end - image_start
image_paragraphs    equ (image_bytes + 15) / 16
; The stack sits right above the image, in the same segment as the
; image; SS:SP is set by DOS from the header.
stack_top           equ ((image_bytes + 1) & ~1) + STACK_BYTES
stack_paragraphs    equ (stack_top + 15) / 16
resident_paragraphs equ psp_paragraphs + stack_paragraphs
