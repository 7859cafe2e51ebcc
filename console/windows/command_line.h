// The Windows command line as DOS would have stored its tail.
#pragma once

#include "console/psp_layout.h"

// From the raw command line (GetCommandLineW), which is closer to what
// DOS stores than any argv: the caller's own spacing and quotes, in the
// console's code page.
void store_command_line(uint8_t (&psp)[psp_size]);
