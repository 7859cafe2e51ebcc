// PROGRAM1 as a job of an interactive shell: stopped, continued, sent to
// the background and killed there, as a user does it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <tuple>
#include <vector>

#include "host_suite.h"
#include "support/program_output.h"
#include "support/shell_session.h"

namespace {

const std::string save_cursor = "\x1b" "7";  // sent once by each clearing

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Runs PROGRAM1 in the foreground and stops it with stop_signal from
// outside (SIGTSTP as Ctrl-Z would in a program that reads keys raw); the
// pid, or -1 if the shell did not prompt.
pid_t start_and_stop(ShellSession& shell, int stop_signal = SIGTSTP) {
    shell.enter("PROGRAM1 hello");
    if (!shell.wait_for(prompt, 0)) return -1;
    const pid_t program = shell.foreground_group();
    kill(program, stop_signal);
    if (!shell.wait_for_prompt(shell.output().find(prompt))) return -1;
    return program;
}

// Brings the job back with fg, waits until shown is on the screen and
// presses a key, which must end the run unechoed and leave the terminal
// in shell_modes.
void bring_to_the_foreground_and_press_a_key(ShellSession& shell, const std::string& shown,
                                            const std::string& shell_modes) {
    size_t mark = shell.output().size();
    shell.enter("fg");
    ASSERT_TRUE(shell.wait_for(shown, mark));
    shell.read_for(100);
    mark = shell.output().size();
    shell.type("q");
    ASSERT_TRUE(shell.wait_for_prompt(mark)) << "the key did not end the run";
    EXPECT_EQ(shell.output().find('q', mark), std::string::npos) << "the key was echoed";
    EXPECT_EQ(shell.modes(), shell_modes);
}

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// bash puts its own modes back when a job stops, and its kill continues a
// stopped job after sending the signal; dash does neither, so a job that
// leaves the modes wrong shows in the shell's own.
const std::vector<std::string> bash = {"bash", "--norc", "--noprofile", "-i"};
const std::vector<std::string> dash = {"dash", "-i"};

using Shell = NamedCase<std::vector<std::string>>;
const std::vector<Shell> shells = {{"Bash", bash}, {"Dash", dash}};

using StopSignal = NamedCase<int>;

// Every stop that can be caught: the terminal's own keys are ordinary
// keys in raw mode, so each comes from outside.
const std::vector<StopSignal> stop_signals = {
    {"SIGTSTP", SIGTSTP},
    {"SIGTTIN", SIGTTIN},
    {"SIGTTOU", SIGTTOU},
};

class StoppedJob : public ::testing::TestWithParam<std::tuple<Shell, StopSignal>> {};

TEST_P(StoppedJob, GetsTheShellsModesBackAndIsRawAgainInTheForeground) {
    const auto& [shell_case, stop_signal] = GetParam();
    ShellSession shell(shell_case.value, programs_folder());
    const std::string shell_modes = shell.modes();
    const pid_t program = start_and_stop(shell, stop_signal.value);
    ASSERT_GT(program, 0);
    EXPECT_EQ(shell.modes(), shell_modes) << "while stopped";

    ASSERT_NO_FATAL_FAILURE(bring_to_the_foreground_and_press_a_key(shell, "PROGRAM1 hello", shell_modes));

    const size_t mark = shell.output().size();
    shell.enter("echo \"status=$?\"");
    EXPECT_TRUE(shell.wait_for("status=0", mark));
    EXPECT_EQ(occurrences(shell.output(), announce(1)), 1u);
    EXPECT_EQ(occurrences(shell.output(), save_cursor), 1u);
}

INSTANTIATE_TEST_SUITE_P(Shells, StoppedJob,
                         ::testing::Combine(::testing::ValuesIn(shells), ::testing::ValuesIn(stop_signals)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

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
    ShellSession shell(bash, programs_folder());
    shell.enter("PROGRAM1 x &");
    const pid_t program = last_background_job(shell);
    ASSERT_GT(program, 0);
    shell.read_for(100);
    shell.enter("kill %1");
    EXPECT_TRUE(process_ends(program));
}

TEST(BackgroundJob, StoppedThenSentThereEndsWhenKilled) {
    ShellSession shell(bash, programs_folder());
    const pid_t program = start_and_stop(shell);
    ASSERT_GT(program, 0);
    shell.enter("bg");
    shell.read_for(100);
    shell.enter("kill %1");
    EXPECT_TRUE(process_ends(program));
}

using BackgroundStart = NamedCase<std::string>;

// A job that ignores SIGTTOU is not stopped by the terminal when it sets
// the modes; it must not set them from the background all the same, and
// it still waits, as one that ignores SIGTTIN does.
const std::vector<BackgroundStart> background_starts = {
    {"Plain", "PROGRAM1 x &"},
    {"WithTtouIgnored", "(trap '' TTOU; exec PROGRAM1 x) &"},
    {"WithTtinIgnored", "(trap '' TTIN; exec PROGRAM1 x) &"},
};

class StartedInTheBackground : public ::testing::TestWithParam<BackgroundStart> {
  protected:
    // Starts the job and waits until it has stopped to wait for the
    // terminal; its pid, or -1 if the shell did not give it.
    pid_t start(ShellSession& shell) {
        shell.enter(GetParam().value);
        const pid_t program = last_background_job(shell);
        if (program > 0) {
            EXPECT_TRUE(process_stops(program)) << "did not stop to wait for the terminal";
        }
        return program;
    }
};

TEST_P(StartedInTheBackground, LeavesTheShellsModesBeforeAndAfterItIsKilled) {
    ShellSession shell(dash, programs_folder());
    const std::string shell_modes = shell.modes();
    const pid_t program = start(shell);
    ASSERT_GT(program, 0);
    EXPECT_EQ(shell.modes(), shell_modes) << "while in the background";
    // dash's kill leaves a stopped job stopped, with the signal waiting.
    shell.enter("kill -TERM %1; kill -CONT %1");
    EXPECT_TRUE(process_ends(program));
    shell.read_for(100);
    EXPECT_EQ(shell.modes(), shell_modes) << "after the kill";
}

TEST_P(StartedInTheBackground, RunsOnceBroughtToTheForeground) {
    ShellSession shell(dash, programs_folder());
    const std::string shell_modes = shell.modes();
    ASSERT_GT(start(shell), 0);
    EXPECT_EQ(shell.modes(), shell_modes) << "while in the background";
    EXPECT_EQ(occurrences(shell.output(), announce(1)), 0u) << "ran in the background";
    bring_to_the_foreground_and_press_a_key(shell, prompt, shell_modes);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartedInTheBackground, ::testing::ValuesIn(background_starts),
                         case_name<BackgroundStart>);

using Report = NamedCase<std::string>;

// What a terminal sends unasked while the run waits: each is one key,
// and none of it may reach the shell's next command line.
const std::vector<Report> reports = {
    {"MouseX10", "\x1b[M !!"},
    {"MouseX10WithBackquote", "\x1b[M`PP"},
    {"MouseSgr", "\x1b[<0;1;1M"},
};

class ReportAtTheWait : public ::testing::TestWithParam<Report> {};

TEST_P(ReportAtTheWait, EndsTheRunAndLeavesNothingForTheShell) {
    ShellSession shell(dash, programs_folder());
    shell.enter("PROGRAM1 hello");
    ASSERT_TRUE(shell.wait_for(prompt, 0));
    shell.read_for(100);
    size_t mark = shell.output().size();
    shell.type(GetParam().value);
    ASSERT_TRUE(shell.wait_for_prompt(mark)) << "the report did not end the run";
    // Anything left over runs into this line and spoils it.
    mark = shell.output().size();
    shell.enter("echo left=nothing | tr = :");
    EXPECT_TRUE(shell.wait_for("left:nothing", mark)) << shell.output().substr(mark);
}

INSTANTIATE_TEST_SUITE_P(Reports, ReportAtTheWait, ::testing::ValuesIn(reports), case_name<Report>);

}  // namespace
