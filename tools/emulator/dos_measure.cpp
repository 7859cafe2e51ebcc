// dos-measure: what the emulator harness sees of a DOS executable, for the
// benchmark and for comparing two executables.
//
//   dos-measure [--polls N] [--key HEX] [--tail HEX] [--processor P] EXE...
//       one line per executable: NAME exe_bytes=B paragraphs=P
//       to_first_poll=I whole_run=W insn386=K insn186=L stack_used=S
//   dos-measure --trace [--polls N] [--key HEX] [--tail HEX] [--processor P] EXE
//       the run's DOS and BIOS calls, one line each, then how it ended
//
// A run has the tail given (empty by default) on an 80x25 screen whose BIOS
// answers the EGA query, finds no key for N polls (3 by default), then the
// key's bytes, one a poll (41h, 'A', by default; 003B for F1, 0000 for the
// pair DOS gives for Ctrl-Break). The processor is 386 (a 386 or later,
// which runs everything and counts what is newer than the 8086) unless
// --processor names 8086 or 286, where an instruction the processor lacks
// ends the run. Either way the exit status is 1 when a run did not end by
// its own exit.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dos_machine.h"
#include "hex_text.h"
#include "trace_text.h"

namespace {

using emulator::RunResult;

int usage() {
    fprintf(stderr,
            "usage: dos-measure [--polls N] [--key HEX] [--tail HEX] [--processor 8086|286|386] EXE...\n"
            "       dos-measure --trace [--polls N] [--key HEX] [--tail HEX] [--processor 8086|286|386] EXE\n");
    return 2;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Run {
    emulator::MzImage image;
    RunResult result;
};

struct Scenario {
    unsigned polls = 3;
    std::vector<uint8_t> key = {'A'};
    std::vector<uint8_t> tail;
    emulator::Processor processor = emulator::Processor::i386_or_later;
};

bool parse_processor(const std::string& name, emulator::Processor& processor) {
    if (name == "8086") processor = emulator::Processor::i8086;
    else if (name == "286") processor = emulator::Processor::i286;
    else if (name == "386") processor = emulator::Processor::i386_or_later;
    else return false;
    return true;
}

Run run_executable(const std::string& path, const Scenario& scenario) {
    Run run;
    const std::vector<uint8_t> file = emulator::read_file_bytes(path);
    run.image = file.empty() ? emulator::MzImage{} : emulator::parse_mz(file);
    if (file.empty()) run.image.error = "cannot read the file";
    emulator::RunSetup setup;
    setup.tail = {uint8_t(scenario.tail.size()), scenario.tail};
    setup.keys = emulator::key_script(scenario.polls, scenario.key);
    setup.program_name = base_name(path);
    setup.processor = scenario.processor;
    run.result = emulator::run_program(run.image, setup);
    return run;
}

bool report_failure(const std::string& path, const RunResult& result) {
    if (result.end == emulator::RunEnd::exited) return false;
    fprintf(stderr, "dos-measure: %s: %s: %s\n", path.c_str(), emulator::run_end_name(result.end),
            result.message.c_str());
    return true;
}

int measure(const std::vector<std::string>& paths, const Scenario& scenario) {
    int status = 0;
    for (const std::string& path : paths) {
        const Run run = run_executable(path, scenario);
        if (report_failure(path, run.result)) {
            status = 1;
            continue;
        }
        const std::vector<emulator::ServiceCall> resizes = run.result.calls_of(0x21, 0x4A);
        // Bytes from the stack the header gives down to the deepest point.
        const long stack_used = long(run.result.initial_stack.linear()) - long(run.result.deepest_stack.linear());
        printf("%s exe_bytes=%zu paragraphs=%u to_first_poll=%llu whole_run=%llu insn386=%llu insn186=%llu "
               "stack_used=%ld\n",
               base_name(path).c_str(), run.image.file_bytes,
               resizes.empty() ? 0u : unsigned(resizes[0].in.bx),
               static_cast<unsigned long long>(run.result.instructions_to_first_poll),
               static_cast<unsigned long long>(run.result.instructions),
               static_cast<unsigned long long>(run.result.instructions_386),
               static_cast<unsigned long long>(run.result.instructions_186), stack_used);
    }
    return status;
}

int trace(const std::string& path, const Scenario& scenario) {
    const Run run = run_executable(path, scenario);
    fputs(emulator::trace_text(run.result).c_str(), stdout);
    return run.result.end == emulator::RunEnd::exited ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool tracing = false;
    Scenario scenario;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--trace") {
            tracing = true;
        } else if (argument == "--polls" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long value = strtoul(argv[++i], &end, 10);
            if (*end != 0 || value > 1'000'000) return usage();
            scenario.polls = unsigned(value);
        } else if (argument == "--key" && i + 1 < argc) {
            scenario.key.clear();
            if (!emulator::parse_hex_bytes(argv[++i], scenario.key) || scenario.key.empty()) return usage();
        } else if (argument == "--tail" && i + 1 < argc) {
            scenario.tail.clear();
            if (!emulator::parse_hex_bytes(argv[++i], scenario.tail) || scenario.tail.size() > 127) return usage();
        } else if (argument == "--processor" && i + 1 < argc) {
            if (!parse_processor(argv[++i], scenario.processor)) return usage();
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usage();
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.empty() || (tracing && paths.size() != 1)) return usage();
    return tracing ? trace(paths[0], scenario) : measure(paths, scenario);
}
