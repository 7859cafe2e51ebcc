// How a hosted run's PSP gets its tail: DOS's rule, the blank after the
// name counted in the 127 bytes, in the hosted half; and the host's tail
// from argv, the arguments joined by single blanks.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "console/host/command_line.h"
#include "console/hosted/psp.h"

namespace {

// What the PSP holds from 81h, as long as the length byte says.
std::string stored_tail(const uint8_t (&psp)[psp_size]) {
    return std::string(reinterpret_cast<const char*>(psp + 0x81), psp[0x80]);
}

// --- How DOS stores a tail: the same for every hosted layer.

struct DosTailCase {
    const char* name;
    std::string given;  // the bytes after the program's name, the blank first
    std::string tail;
};

const std::vector<DosTailCase> dos_tail_cases = {
    {"Empty", "", ""},
    {"BlankLed", " /X", " /X"},
    {"LeadingBlanksAndTabsKept", " \t \t/X", " \t \t/X"},
    {"NoBlankAfterAQuotedName", "/X", "/X"},
    {"BytesUnchanged", std::string(" \x00\x01\x0d\x1a\x1b\x7f\x80\xc3\xa9\xff", 12),
     std::string(" \x00\x01\x0d\x1a\x1b\x7f\x80\xc3\xa9\xff", 12)},
    {"JustRoomForTheReturn", " " + std::string(125, 'x'), " " + std::string(125, 'x')},
    {"Exactly127Bytes", " " + std::string(126, 'x'), " " + std::string(126, 'x')},
    {"128BytesCutWithTheBlankCounted", " " + std::string(127, 'x'), " " + std::string(126, 'x')},
    {"200BytesCutWithTheBlankCounted", " " + std::string(199, 'x'), " " + std::string(126, 'x')},
    {"LongestWindowsCommandLine", " " + std::string(32752, 'x'), " " + std::string(126, 'x')},
};

class DosTail : public ::testing::TestWithParam<DosTailCase> {};

TEST_P(DosTail, IsStoredAsDosStoresIt) {
    const std::string& given = GetParam().given;
    uint8_t psp[psp_size];
    memset(psp, 0xEE, sizeof psp);
    store_dos_tail(psp, given.data(), given.size());

    const std::string& tail = GetParam().tail;
    EXPECT_EQ(stored_tail(psp), tail);
    // DOS ends the tail with a carriage return where the PSP has room.
    if (tail.size() < 127) {
        EXPECT_EQ(psp[0x81 + tail.size()], 0x0D);
    }
    if (0x82 + tail.size() < psp_size) {
        EXPECT_EQ(psp[0x82 + tail.size()], 0xEE) << "written after the return";
    }
    EXPECT_EQ(psp[0x7F], 0xEE) << "written before the tail";
}

INSTANTIATE_TEST_SUITE_P(Tails, DosTail, ::testing::ValuesIn(dos_tail_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The host's tail, from main's argv.

struct CommandLineCase {
    const char* name;
    std::vector<std::string> argv;  // as main gets it, without the closing null
    std::string tail;
};

const std::vector<CommandLineCase> command_line_cases = {
    {"EmptyArgv", {}, ""},
    {"NameAlone", {"PROGRAM1"}, ""},
    {"EmptyName", {""}, ""},
    {"OneArgument", {"PROGRAM1", "/X"}, " /X"},
    {"ArgumentsJoinedBySingleBlanks", {"PROGRAM1", "A", "B", "C"}, " A B C"},
    {"EmptyArgumentKeepsItsBlank", {"PROGRAM1", "A", "", "B"}, " A  B"},
    {"BlanksInsideAnArgumentStay", {"PROGRAM1", "  A\t ", "B "}, "   A\t  B "},
    {"CutAt127BytesWithTheBlank", {"PROGRAM1", std::string(200, 'x')}, " " + std::string(126, 'x')},
    {"CutInsideALaterArgument", {"PROGRAM1", std::string(100, 'x'), std::string(100, 'y')},
     " " + std::string(100, 'x') + " " + std::string(25, 'y')},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, GivesTheArgumentsAfterTheName) {
    std::vector<const char*> argv;
    for (const std::string& argument : GetParam().argv) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    uint8_t psp[psp_size] = {};
    store_command_line(psp, int(GetParam().argv.size()), argv.data());
    EXPECT_EQ(stored_tail(psp), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(Argv, CommandLine, ::testing::ValuesIn(command_line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
