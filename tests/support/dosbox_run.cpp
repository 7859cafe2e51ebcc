#include "dosbox_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef DOSBOX_EXECUTABLE
#error "DOSBOX_EXECUTABLE is set by the build"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* marker_name = "DONE.TXT";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path make_run_folder() {
    std::string pattern = (fs::temp_directory_path() / "dosbox-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    return pattern;
}

// Only this file is read (-conf), and nothing is written to HOME. The
// default priority would renice the caller's process group; fixed cycles
// keep runs alike and fast.
std::string configuration(const std::string& machine, const fs::path& drive_c) {
    return "[sdl]\n"
           "priority=normal,normal\n"
           "[dosbox]\n"
           "machine=" +
           machine +
           "\n"
           "memsize=16\n"
           "[cpu]\n"
           "core=normal\n"
           "cputype=auto\n"
           "cycles=fixed 20000\n"
           "[mixer]\n"
           "nosound=true\n"
           "[speaker]\n"
           "pcspeaker=false\n"
           "[sblaster]\n"
           "sbtype=none\n"
           "[gus]\n"
           "gus=false\n"
           "[midi]\n"
           "mpu401=none\n"
           "[dos]\n"
           "xms=false\n"
           "ems=false\n"
           "umb=false\n"
           "keyboardlayout=none\n"
           "[autoexec]\n"
           "mount c \"" +
           drive_c.string() +
           "\"\n"
           "c:\n"
           "RUN.BAT\n";
}

// The batch ends by writing the marker: DOSBox exits 0 even when killed.
std::string batch_file(const std::vector<std::string>& lines) {
    std::string text = "@echo off\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "echo done> " + std::string(marker_name) + "\r\nexit\r\n";
    return text;
}

// DOSBox runs in a session of its own, so that it can neither reach this
// terminal nor take this process group along; timeout bounds it.
// Gives timeout's exit status: 124 or 137 when it had to stop DOSBox.
int run_bounded(const fs::path& conf, const fs::path& log, int timeout_seconds) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "SDL_VIDEODRIVER=", 16) != 0 &&
            std::strncmp(*entry, "SDL_AUDIODRIVER=", 16) != 0)
            environment.emplace_back(*entry);
    }
    environment.emplace_back("SDL_VIDEODRIVER=dummy");
    environment.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> arguments = {
        "timeout",         "-k",    "5",           std::to_string(timeout_seconds),
        DOSBOX_EXECUTABLE, "-conf", conf.string(), "-noconsole"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, "timeout", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw std::runtime_error("cannot start timeout: " + std::string(std::strerror(error)));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

DosboxOutcome run_dosbox(const DosboxJob& job) {
    const fs::path folder = make_run_folder();
    const fs::path drive_c = folder / "c";
    DosboxOutcome outcome;
    try {
        fs::create_directory(drive_c);
        if (!job.tree.empty()) fs::copy(job.tree, drive_c, fs::copy_options::recursive);
        for (const fs::path& copy : job.copies) fs::copy_file(copy, drive_c / copy.filename());
        for (const auto& [name, bytes] : job.files) write_file(drive_c / name, bytes);
        write_file(drive_c / "RUN.BAT", batch_file(job.batch));
        write_file(folder / "dosbox.conf", configuration(job.machine, drive_c));

        const int status =
            run_bounded(folder / "dosbox.conf", folder / "dosbox.log", job.timeout_seconds);

        outcome.log = read_file(folder / "dosbox.log");
        if (status == 124 || status == 137)
            outcome.log +=
                "\n(stopped by timeout after " + std::to_string(job.timeout_seconds) + " s)";
        for (const fs::directory_entry& entry : fs::directory_iterator(drive_c)) {
            if (entry.is_regular_file())
                outcome.files[entry.path().filename().string()] = read_file(entry.path());
        }
        outcome.finished = outcome.files.count(marker_name) != 0;
    } catch (...) {
        fs::remove_all(folder);
        throw;
    }
    fs::remove_all(folder);
    return outcome;
}

std::vector<DosboxOutcome> run_dosbox_jobs(const std::vector<DosboxJob>& jobs, unsigned instances) {
    std::vector<DosboxOutcome> outcomes(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            try {
                outcomes[i] = run_dosbox(jobs[i]);
            } catch (const std::exception& failure) {
                outcomes[i].log = failure.what();
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(1u, instances) && i < jobs.size(); ++i)
        threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    return outcomes;
}
