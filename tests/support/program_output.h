// What PROGRAM1..PROGRAM3 write to standard output, the same on every
// platform: the announce with the tail, the prompt, and the closing.
#pragma once

#include <string>

inline const std::string prompt = "PRESS ANY KEY TO CONTINUE -->";
// What follows the prompt once a key has ended the wait.
inline const std::string closing = "\r\n\r\n";

inline std::string announce(int program) {
    return "NOW EXECUTING PROGRAM" + std::to_string(program) + " ";
}

// The whole byte stream of a run whose tail shows as shown_tail.
inline std::string whole_stream(int program, const std::string& shown_tail) {
    return announce(program) + shown_tail + "\r\n\r\n" + prompt + closing;
}
