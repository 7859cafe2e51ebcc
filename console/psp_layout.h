// Where DOS keeps a program's command tail in its program segment prefix:
// the length at 80h, the bytes from 81h up to the PSP's end at FFh. The
// operations read it there, and the hosted layers and the tests' fake
// store it there.
#pragma once

#include <stdint.h>

constexpr unsigned psp_size = 256;
constexpr uint8_t psp_tail_length_offset = 0x80;
constexpr uint8_t psp_tail_offset = 0x81;
// From 81h to the PSP's end: the longest tail, whatever the length byte
// claims. A full tail leaves no room for the carriage return after it.
constexpr uint8_t psp_tail_capacity = uint8_t(psp_size - psp_tail_offset);
