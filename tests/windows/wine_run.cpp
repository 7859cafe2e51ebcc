#include "wine_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/commands.h"

#if !defined(WINE_EXECUTABLE) || !defined(WINE_PREFIX)
#error "the build sets WINE_EXECUTABLE and WINE_PREFIX"
#endif

namespace {

// Long enough for a cold start of Wine on a busy machine; a run that takes
// longer hangs.
constexpr int run_timeout_ms = 60000;

double now_ms() {
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_nsec) / 1e6;
}

// The test's environment less any display, with the suite's prefix and
// Wine's own messages off, as CI has it.
std::vector<std::string> wine_environment(const std::string& debug_channels) {
    std::vector<std::string> environment = environment_without([](std::string_view name) {
        return name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name.compare(0, 4, "WINE") == 0;
    });
    environment.push_back("WINEPREFIX=" WINE_PREFIX);
    environment.push_back("WINEDEBUG=" + debug_channels);
    // No Mono or Gecko: nothing here needs them, and they would be offered
    // in a dialog that no one can answer.
    environment.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    return environment;
}

[[noreturn]] void exec_wine(const std::vector<std::string>& arguments, const std::string& debug_channels) {
    std::vector<std::string> environment = wine_environment(debug_channels);
    std::vector<std::string> words = {WINE_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    execve(WINE_EXECUTABLE, null_terminated(words).data(), null_terminated(environment).data());
    _exit(127);
}

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Waits for the child; kills its process group if it outlasts the timeout.
int wait_for(pid_t child, double deadline_ms) {
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (now_ms() > deadline_ms) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        usleep(2000);
    }
    return exit_code_of(status);
}

}  // namespace

WineRun run_in_wine_terminal(const std::vector<std::string>& arguments, TerminalSize size,
                             const std::string& typed) {
    winsize window = {size.rows, size.columns, 0, 0};
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &window);
    if (child < 0) throw std::runtime_error("forkpty: " + std::string(std::strerror(errno)));
    if (child == 0) exec_wine(arguments, "-all");

    WineRun run;
    const double deadline = now_ms() + run_timeout_ms;
    bool typed_yet = typed.empty();
    int status = 0;
    bool ended = false;
    // Wine's console writes to the terminal until the run ends and may
    // block if no one reads, so the terminal is read all along.
    while (!ended && now_ms() < deadline) {
        pollfd terminal = {master, POLLIN, 0};
        if (poll(&terminal, 1, 5) > 0) {
            char bytes[4096];
            const ssize_t count = read(master, bytes, sizeof bytes);
            if (count > 0) run.terminal.append(bytes, size_t(count));
        }
        if (!typed_yet && run.terminal.find("-->") != std::string::npos) {
            typed_yet = write(master, typed.data(), typed.size()) == ssize_t(typed.size());
        }
        ended = waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        kill(-child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(master);
    run.exit_code = ended ? exit_code_of(status) : -1;
    return run;
}

int run_in_wine_without_console(const std::vector<std::string>& arguments,
                                const std::string& input_path, const std::string& output_path,
                                const std::string& error_path, const std::string& debug_channels) {
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (child == 0) {
        setsid();  // no controlling terminal, so Wine makes no console
        const int input = open(input_path.c_str(), O_RDONLY);
        const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input < 0 || output < 0 || error < 0) _exit(126);
        dup2(input, 0);
        dup2(output, 1);
        dup2(error, 2);
        exec_wine(arguments, debug_channels);
    }
    return wait_for(child, now_ms() + run_timeout_ms);
}

std::string windows_path(const std::string& path) {
    std::string windows = "Z:" + path;
    for (char& byte : windows) {
        if (byte == '/') byte = '\\';
    }
    return windows;
}
