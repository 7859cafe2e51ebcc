// PROGRAM1 as a job of an interactive shell: stopped, continued, sent to
// the background and killed there, as a user does it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "shell_session.h"

namespace {

const std::string prompt = "PRESS ANY KEY TO CONTINUE -->";
const std::string announce = "NOW EXECUTING PROGRAM1 ";
const std::string save_cursor = "\x1b" "7";  // sent once by each clearing

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Runs PROGRAM1 in the foreground and stops it as Ctrl-Z would in a
// program that reads keys raw; the pid, or -1 if the shell did not prompt.
pid_t start_and_stop(ShellSession& shell) {
    shell.enter("PROGRAM1 hello");
    if (!shell.wait_for(prompt, 0)) return -1;
    const pid_t program = shell.foreground_group();
    kill(program, SIGTSTP);
    if (!shell.wait_for_prompt(shell.output().find(prompt))) return -1;
    return program;
}

struct Shell {
    const char* name;
    std::vector<std::string> command;
};

// bash puts its own modes back when a job stops; dash leaves the terminal
// as the job left it.
const std::vector<Shell> shells = {
    {"Bash", {"bash", "--norc", "--noprofile", "-i"}},
    {"Dash", {"dash", "-i"}},
};

class StoppedJob : public ::testing::TestWithParam<Shell> {};

TEST_P(StoppedJob, GetsTheShellsModesBackAndIsRawAgainInTheForeground) {
    ShellSession shell(GetParam().command);
    const std::string shell_modes = shell.modes();
    const pid_t program = start_and_stop(shell);
    ASSERT_GT(program, 0);
    EXPECT_EQ(shell.modes(), shell_modes) << "while stopped";

    size_t mark = shell.output().size();
    shell.enter("fg");
    ASSERT_TRUE(shell.wait_for("PROGRAM1 hello", mark));
    shell.read_for(100);
    mark = shell.output().size();
    shell.type("q");
    ASSERT_TRUE(shell.wait_for_prompt(mark)) << "the key did not end the run";
    EXPECT_EQ(shell.output().find('q', mark), std::string::npos) << "the key was echoed";
    EXPECT_EQ(shell.modes(), shell_modes);

    mark = shell.output().size();
    shell.enter("echo \"status=$?\"");
    EXPECT_TRUE(shell.wait_for("status=0", mark));
    EXPECT_EQ(occurrences(shell.output(), announce), 1u);
    EXPECT_EQ(occurrences(shell.output(), save_cursor), 1u);
}

INSTANTIATE_TEST_SUITE_P(Shells, StoppedJob, ::testing::ValuesIn(shells),
                         [](const auto& info) { return std::string(info.param.name); });

// bash's kill continues a stopped job after sending the signal.
const std::vector<std::string> bash = {"bash", "--norc", "--noprofile", "-i"};

// The pid of the shell's last background job. The command is written so
// that its echo does not hold what it prints.
pid_t last_background_job(ShellSession& shell) {
    const size_t mark = shell.output().size();
    shell.enter("echo \"pid:$!\" | tr : =");
    if (!shell.wait_for("pid=", mark)) return -1;
    const size_t at = shell.output().find("pid=", mark) + 4;
    if (!shell.wait_for("\n", at)) return -1;
    return std::stoi(shell.output().substr(at));
}

TEST(BackgroundJob, StartedThereEndsWhenKilled) {
    ShellSession shell(bash);
    shell.enter("PROGRAM1 x &");
    const pid_t program = last_background_job(shell);
    ASSERT_GT(program, 0);
    shell.read_for(100);
    shell.enter("kill %1");
    EXPECT_TRUE(process_ends(program));
}

TEST(BackgroundJob, StoppedThenSentThereEndsWhenKilled) {
    ShellSession shell(bash);
    const pid_t program = start_and_stop(shell);
    ASSERT_GT(program, 0);
    shell.enter("bg");
    shell.read_for(100);
    shell.enter("kill %1");
    EXPECT_TRUE(process_ends(program));
}

}  // namespace
