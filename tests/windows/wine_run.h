// Runs of Windows programs under Wine, in the prefix that the suite's
// fixture made: either in a pseudo-terminal of their own, where Wine makes
// a console, or with no terminal and no console at all.
#pragma once

#include <string>
#include <vector>

struct TerminalSize {
    unsigned short rows = 25;
    unsigned short columns = 80;
};

struct WineRun {
    int exit_code = -1;    // -1 when the run was killed or ended by a signal
    std::string terminal;  // what Wine wrote to the terminal
};

// Runs wine with the arguments on a new pseudo-terminal of that size. With
// typed given, types it there once the terminal has shown "-->".
WineRun run_in_wine_terminal(const std::vector<std::string>& arguments, TerminalSize size = {},
                             const std::string& typed = "");

// Runs wine with the arguments and its standard handles on files, with no
// terminal; debug_channels is WINEDEBUG.
int run_in_wine_without_console(const std::vector<std::string>& arguments,
                                const std::string& input_path, const std::string& output_path,
                                const std::string& error_path, const std::string& debug_channels);

// A Linux path as Wine's drive Z: shows it.
std::string windows_path(const std::string& path);
