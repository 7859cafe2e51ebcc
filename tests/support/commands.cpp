/*
 * Runs shell commands for the tests and prepares the argument and environment vectors for programs
 * started without a shell. The archive functions build a cmake -E tar command with shell_quoted,
 * run it through run_command and turn a non-zero status into an exception that carries the output.
 * run_command itself throws only when the pipe can't be opened and leaves the status to its
 * caller.
 */
#include "support/commands.h"

#include <stdio.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/bytes.h"

extern char** environ;

namespace fs = std::filesystem;

CommandResult run_command(const std::string& command) {
    CommandResult result;
    // The added redirection applies to the last command of a pipe or list; earlier ones keep their
    // own standard error.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen: " + std::string(std::strerror(errno)));
    char buffer[4096];
    size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shell_quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::vector<std::string> archive_names(const fs::path& archive) {
    const CommandResult listing = run_command("cmake -E tar tf " + shell_quoted(archive));
    if (listing.status != 0)
        throw std::runtime_error("cannot list " + archive.string() + ":\n" + listing.output);
    return lines_of(listing.output);
}

void unpack_archive(const fs::path& archive, const fs::path& folder) {
    const CommandResult unpacked =
        run_command("cd " + shell_quoted(folder) + " && cmake -E tar xf " + shell_quoted(archive));
    if (unpacked.status != 0)
        throw std::runtime_error("cannot unpack " + archive.string() + ":\n" + unpacked.output);
}

std::vector<char*> null_terminated(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> environment_without(const std::function<bool(std::string_view name)>& leave_out) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        // Only the part before the first "=" is passed to leave_out; the whole entry is kept.
        if (!leave_out(variable.substr(0, variable.find('=')))) environment.emplace_back(variable);
    }
    return environment;
}
