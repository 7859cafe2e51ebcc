/*
 * Runs batches of DOS commands in DOSBox, each on a temporary folder mounted as C:, and gives back
 * the files they leave there. run_dosbox fills the folder, writes RUN.BAT and a configuration that
 * starts it, and lets run_bounded start DOSBox under timeout. It then reads the log and the files
 * into the outcome. run_dosbox_jobs spreads several such runs over threads, which works because
 * each run has its own folder object.
 */
#include "support/dosbox_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/commands.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* marker_name = "DONE.TXT";

// What this run adds to the shared settings: its machine, and an AUTOEXEC
// that runs the batch on C:.
std::string run_configuration(const std::string& machine, const fs::path& drive_c) {
    // The path is quoted so that a blank in it doesn't split the mount command.
    return "[dosbox]\n"
           "machine=" + machine + "\n"
           "[autoexec]\n"
           "mount c \"" + drive_c.string() + "\"\n"
           "c:\n"
           "RUN.BAT\n";
}

// The batch ends by writing the marker: DOSBox exits 0 even when killed.
std::string batch_file(const std::vector<std::string>& lines) {
    std::string text = "@echo off\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    // The marker comes just before exit, so it exists only if the batch got through the lines
    // before it. Without exit, DOSBox would stay at its prompt until timeout stopped it.
    text += "echo done> " + std::string(marker_name) + "\r\nexit\r\n";
    return text;
}

// DOSBox runs in a session of its own, so that it can neither reach this
// terminal nor take this process group along; timeout bounds it.
// Gives timeout's exit status: 124 or 137 when it had to stop DOSBox.
int run_bounded(const Dosbox& dosbox, const fs::path& run_conf, const fs::path& log,
                int timeout_seconds) {
    // The old values are removed before the new ones are added, so that each name appears once.
    std::vector<std::string> environment = environment_without(
        [](std::string_view name) { return name == "SDL_VIDEODRIVER" || name == "SDL_AUDIODRIVER"; });
    environment.emplace_back("SDL_VIDEODRIVER=dummy");
    environment.emplace_back("SDL_AUDIODRIVER=dummy");
    // Taken only after the last emplace_back, since a growing vector moves its strings and would
    // leave these pointers dangling.
    const std::vector<char*> envp = null_terminated(environment);

    // timeout sends TERM after timeout_seconds and KILL 5 seconds later if DOSBox is still there:
    // a limit of 60 ends by about 65.
    std::vector<std::string> arguments = {"timeout",
                                          "-k",
                                          "5",
                                          std::to_string(timeout_seconds),
                                          dosbox.executable.string(),
                                          "-conf",
                                          dosbox.configuration.string(),
                                          "-conf",
                                          run_conf.string(),
                                          "-noconsole"};
    const std::vector<char*> argv = null_terminated(arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so standard error joins the log only because
    // the log is opened first.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, "timeout", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself and doesn't report it through errno.
    if (error != 0)
        throw std::runtime_error("cannot start timeout: " + std::string(std::strerror(error)));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is given as a shell would give it: KILL, signal 9, becomes 137, which the
    // caller counts as stopped by timeout.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

DosboxOutcome run_dosbox(const Dosbox& dosbox, const DosboxJob& job) {
    const TemporaryFolder folder("dosbox-run");
    const fs::path drive_c = folder.path() / "c";
    fs::create_directory(drive_c);
    if (!job.tree.empty()) fs::copy(job.tree, drive_c, fs::copy_options::recursive);
    // copy_file refuses to overwrite, so a helper named like a file in the tree's root makes the
    // run throw.
    for (const fs::path& copy : job.copies) fs::copy_file(copy, drive_c / copy.filename());
    for (const auto& [name, bytes] : job.files) write_file(drive_c / name, bytes);
    write_file(drive_c / "RUN.BAT", batch_file(job.batch));
    write_file(folder.path() / "run.conf", run_configuration(job.machine, drive_c));

    const int status =
        run_bounded(dosbox, folder.path() / "run.conf", folder.path() / "dosbox.log", job.timeout_seconds);

    DosboxOutcome outcome;
    outcome.log = read_file(folder.path() / "dosbox.log");
    if (status == 124 || status == 137)
        outcome.log += "\n(stopped by timeout after " + std::to_string(job.timeout_seconds) + " s)";
    // Only the root of C: is read, not its subfolders. Files that were put there before the run
    // come back too, RUN.BAT among them.
    for (const fs::directory_entry& entry : fs::directory_iterator(drive_c)) {
        if (entry.is_regular_file())
            outcome.files[entry.path().filename().string()] = read_file(entry.path());
    }
    outcome.finished = outcome.files.count(marker_name) != 0;
    return outcome;
}

std::vector<DosboxOutcome> run_dosbox_jobs(const Dosbox& dosbox, const std::vector<DosboxJob>& jobs,
                                           unsigned instances) {
    // Sized before the threads start, so each worker writes to its own element without a lock and
    // the outcomes keep the order of the jobs.
    std::vector<DosboxOutcome> outcomes(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment gives each index to one worker. With 3 jobs and 2 workers, they
        // take 0 and 1, and whoever is done first takes 2.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            try {
                outcomes[i] = run_dosbox(dosbox, jobs[i]);
            } catch (const std::exception& failure) {
                outcomes[i].log = failure.what();
            }
        }
    };
    std::vector<std::thread> threads;
    // At least one worker even for 0 instances, and no more than there are jobs: 8 instances for 3
    // jobs start 3 threads.
    for (unsigned i = 0; i < std::max(1u, instances) && i < jobs.size(); ++i)
        threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    return outcomes;
}
