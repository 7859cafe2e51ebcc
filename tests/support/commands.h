// Other programs as the tests start them: shell commands with what they
// print, archives through cmake -E tar, and the vectors that execve takes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CommandResult {
    int status = -1;     // the exit status; -1 when a signal ended it
    std::string output;  // standard output and standard error
};

// Runs command in sh and collects all it prints.
CommandResult run_command(const std::string& command);

// The path in single quotes, for a command line.
std::string shell_quoted(const std::filesystem::path& path);

// The names an archive (a ZIP, a tar) lists, folders too, in its order;
// throws when it cannot be listed.
std::vector<std::string> archive_names(const std::filesystem::path& archive);
// Unpacks the archive into folder; throws when it cannot.
void unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

// Pointers to the words, ended by a null pointer, as execve takes argv and
// envp; good while words stays as it is.
std::vector<char*> null_terminated(std::vector<std::string>& words);

// This process's environment as NAME=value entries, less those whose name
// leave_out picks.
std::vector<std::string> environment_without(const std::function<bool(std::string_view name)>& leave_out);
