// What the host suite's tests share: this build's PROGRAM1..PROGRAM3, whose
// paths the build gives, and the named cases of their tables.
#pragma once

#include <string>

#if !defined(PROGRAM1_PATH) || !defined(PROGRAM2_PATH) || !defined(PROGRAM3_PATH)
#error "the build sets PROGRAM1_PATH, PROGRAM2_PATH and PROGRAM3_PATH"
#endif

inline std::string program_path(int program) {
    const char* paths[] = {PROGRAM1_PATH, PROGRAM2_PATH, PROGRAM3_PATH};
    return paths[program - 1];
}

// Where the three programs are, for a shell's PATH.
inline std::string programs_folder() {
    const std::string path = program_path(1);
    return path.substr(0, path.rfind('/'));
}

// A case that is one value and its name.
template <typename Value>
struct NamedCase {
    const char* name;
    Value value;
};
