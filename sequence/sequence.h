#pragma once

// The program's whole logic: entered once by start_up; ends the process
// itself and never returns.
[[noreturn]] void run_sequence();
