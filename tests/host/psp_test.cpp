/*
 * Checks how arguments are laid out as a DOS command tail: a length byte at 80h, the text from
 * 81h, and a carriage return after it while there is room. One table drives store_command_tail
 * with bare arguments. The other drives store_command_line with an argv whose first entry, if it
 * has one, is the program's name and must not reach the tail. Both tests read the result back from
 * a PSP on the stack.
 */
#include "console/host/psp.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct TailCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string tail;  // what the PSP holds from 81h, as long as the length byte says
};

const std::vector<TailCase> tail_cases = {
    {"NoArguments", {}, ""},
    {"OneArgument", {"/X"}, " /X"},
    {"ArgumentsJoinedBySingleBlanks", {"A", "B", "C"}, " A B C"},
    {"EmptyArgumentKeepsItsBlank", {"A", "", "B"}, " A  B"},
    {"BlanksInsideAnArgumentStay", {"  A\t ", "B "}, "   A\t  B "},
    {"BytesUnchanged", {"\x01\x0d\x1b\x7f\x80\xc3\xa9\xff"}, " \x01\x0d\x1b\x7f\x80\xc3\xa9\xff"},
    {"JustRoomForTheReturn", {std::string(125, 'x')}, " " + std::string(125, 'x')},
    {"Exactly127Bytes", {std::string(126, 'x')}, " " + std::string(126, 'x')},
    {"CutAt127Bytes", {std::string(200, 'x')}, " " + std::string(126, 'x')},
    {"CutInsideALaterArgument", {std::string(100, 'x'), std::string(100, 'y')},
     " " + std::string(100, 'x') + " " + std::string(25, 'y')},
};

class CommandTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, IsStoredAsADosShellStoresIt) {
    std::vector<const char*> arguments;
    for (const std::string& argument : GetParam().arguments) arguments.push_back(argument.c_str());
    uint8_t psp[psp_size];
    // With a filler other than zero, a length byte or return that was not written shows, and so
    // does a write to 7Fh.
    memset(psp, 0xEE, sizeof psp);
    store_command_tail(psp, int(arguments.size()), arguments.data());

    const std::string& tail = GetParam().tail;
    // Fatal on a mismatch, because the next check takes its length from this byte.
    ASSERT_EQ(psp[0x80], tail.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), psp[0x80]), tail);
    // DOS ends the tail with a carriage return where the PSP has room.
    if (tail.size() < 127) {
        // 125 characters and their blank make 126 bytes, so the return falls on FFh, the last
        // byte; a tail of 127 leaves no place for it.
        EXPECT_EQ(psp[0x81 + tail.size()], 0x0D);
    }
    EXPECT_EQ(psp[0x7F], 0xEE) << "written before the tail";
}

INSTANTIATE_TEST_SUITE_P(Tails, CommandTail, ::testing::ValuesIn(tail_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CommandLineCase {
    const char* name;
    std::vector<const char*> argv;  // as main gets it, without the closing null
    std::string tail;
};

const std::vector<CommandLineCase> command_line_cases = {
    {"EmptyArgv", {}, ""},
    {"NameAlone", {"PROGRAM1"}, ""},
    {"EmptyName", {""}, ""},
    {"NameAndArguments", {"PROGRAM1", "A", "B"}, " A B"},
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, GivesTheArgumentsAfterTheName) {
    std::vector<const char*> argv = GetParam().argv;
    // The count passed below comes from the parameter, so this null is not counted: EmptyArgv
    // passes 0 with an array that holds just the null.
    argv.push_back(nullptr);
    uint8_t psp[psp_size] = {};
    store_command_line(psp, int(GetParam().argv.size()), argv.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), psp[0x80]), GetParam().tail);
}

INSTANTIATE_TEST_SUITE_P(Argv, CommandLine, ::testing::ValuesIn(command_line_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
