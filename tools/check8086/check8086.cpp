// check-8086: fails when the code of a linked DOS executable holds anything
// that an 8086 or 8088 cannot run.
//
//   check-8086 PROGRAM.ELF...
//
// Each file is the linker's ELF output, before objcopy writes the
// executable's bytes from it. Every instruction that a path from the entry
// can reach is checked (code_walk.h), and each finding is printed with its
// offset in the code segment, the nearest symbol, the bytes and the
// instruction as a 386 would read it. The exit status is 0 when there is
// none, 1 when there are findings, 2 when a file cannot be read.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code_walk.h"
#include "linked_image.h"

namespace {

using namespace check8086;

std::vector<uint8_t> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        char pair[4];
        snprintf(pair, sizeof pair, "%s%02X", text.empty() ? "" : " ", byte);
        text += pair;
    }
    return text;
}

int check(const char* path) {
    const std::vector<uint8_t> file = file_bytes(path);
    if (file.empty()) {
        fprintf(stderr, "check-8086: %s: cannot read the file\n", path);
        return 2;
    }
    const LinkedImage image = read_linked_image(file);
    if (!image.error.empty()) {
        fprintf(stderr, "check-8086: %s: %s\n", path, image.error.c_str());
        return 2;
    }
    const Walk walk = walk_code(image.code, image.entry);
    for (const Finding& finding : walk.findings) {
        fprintf(stderr, "check-8086: %s: %s: %s%s%s: %s\n", path, place_of(image, finding.address).c_str(),
                hex_bytes(finding.bytes).c_str(), finding.instruction.empty() ? "" : "  ",
                finding.instruction.c_str(), finding.why.c_str());
    }
    if (walk.findings.empty()) return 0;
    fprintf(stderr, "check-8086: %s: not 8086 code: %zu finding%s in %zu instructions reached\n", path,
            walk.findings.size(), walk.findings.size() == 1 ? "" : "s", walk.instructions);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: check-8086 PROGRAM.ELF...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const int result = check(argv[i]);
        if (result > status) status = result;
    }
    return status;
}
