// The table of runs' notation: a fault that gave the tail and the stream
// the same wrong bytes would pass on every build, so the bytes are checked
// here against what they must be.
#include "support/run_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/files.h"

namespace {

// The rows are in memory before the folder is removed on return. EXPECT_EQ is used because the
// ASSERT macros need a function returning void; when there is no row, a default one keeps rows[0]
// from being read out of range.
RunCase only_row(const std::string& lines) {
    TemporaryFolder folder("run-cases-test");
    write_file(folder.path() / "runs.txt", lines);
    const std::vector<RunCase> rows = read_run_cases(folder.path() / "runs.txt");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? RunCase{} : rows[0];
}

struct NotationCase {
    const char* name;
    std::string written;  // as the command's tail
    std::string bytes;
};

// Strings that hold a zero byte are built with an explicit length, since a plain literal would end
// at the zero: the escapes case is seven bytes, with \0 the sixth. The Name case relies on the let
// line that the test puts ahead of its row.
const std::vector<NotationCase> notation_cases = {
    {"Nothing", "", ""},
    {"Quoted", "\" /X\"", " /X"},
    {"Escapes", "\"\\t\\r\\n\\\\\\\"\\x00\\xfF\"", std::string("\t\r\n\\\"\0\xff", 7)},
    {"BarAndHashInsideQuotes", "\"|#\"", "|#"},
    {"Count", "3*\"ab\"", "ababab"},
    {"ZeroCount", "0*\"ab\"", ""},
    {"Range", "7E..81", "\x7E\x7F\x80\x81"},
    {"OneByteRange", "00..00", std::string(1, '\0')},
    {"Name", "blank \"x\" blank", " x "},
    {"Sequence", "\" \" 2*\"x\" 41..42 \"!\"", " xxAB!"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NotationCase.
void PrintTo(const NotationCase& c, std::ostream* out) { *out << c.name; }

class Notation : public ::testing::TestWithParam<NotationCase> {};

TEST_P(Notation, GivesTheBytes) {
    // The same notation is written as the tail and as the stream, so both paths through bytes_of
    // are checked. The let line makes no row, which leaves the single one that only_row expects.
    const RunCase row = only_row("let blank = \" \"\nRow | PROGRAM2 " + GetParam().written +
                                 " | keyboard | a | " + GetParam().written + "\n");
    // Ends the test here on a fault, because a faulty row holds only defaults and the checks below
    // would add noise.
    ASSERT_EQ(row.fault, "");
    EXPECT_EQ(row.program, 2);
    EXPECT_EQ(visible(row.tail), visible(GetParam().bytes));
    EXPECT_EQ(visible(row.stream), visible(GetParam().bytes));
}

// GoogleTest takes only letters, digits and underscores in these names, and each must be unique in
// the suite.
INSTANTIATE_TEST_SUITE_P(Rows, Notation, ::testing::ValuesIn(notation_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Row, GivesItsInputWhatIsLeftAndTheBuildsThatCannotHaveIt) {
    const RunCase row = only_row(
        "F | PROGRAM1 | file \"AB\" | - | \"s\" | left \"B\" | not-on host no room | not-on dos not there\n");
    ASSERT_EQ(row.fault, "");
    EXPECT_EQ(row.input, RunInput::file);
    EXPECT_EQ(row.input_bytes, "AB");
    EXPECT_EQ(row.input_left, "B");
    EXPECT_EQ(reason_not_on(row, "host"), "no room");
    // The row names only dos, so this answer and the next come through the fallback in
    // reason_not_on; windows has no entry and no fallback.
    EXPECT_EQ(reason_not_on(row, "emulator"), "not there");
    EXPECT_EQ(reason_not_on(row, "dosbox"), "not there");
    EXPECT_EQ(reason_not_on(row, "windows"), "");
}

TEST(Row, GivesItsCodePageAndItsTailAsUtf8Text) {
    const RunCase row = only_row("C | PROGRAM1 \" é😀\" | keyboard | a | \"\\x82?\" | code-page 437\n");
    ASSERT_EQ(row.fault, "");
    EXPECT_EQ(row.code_page, 437);
    // The blank, two bytes for the first character and four for the second: the tail keeps its
    // UTF-8 bytes and is not converted to page 437.
    EXPECT_EQ(visible(row.tail), visible(" \xc3\xa9\xf0\x9f\x98\x80"));
    EXPECT_EQ(visible(row.stream), visible("\x82?"));
    EXPECT_EQ(only_row("B | PROGRAM1 \" \\xff\" | keyboard | a | \"s\"\n").code_page, 0)
        << "without the field the tail is bytes";
}

TEST(Row, KeepsDosTailsTo127Bytes) {
    const RunCase row = only_row("L | PROGRAM1 \" \" 200*\"x\" | keyboard | F1 | \"s\"\n");
    EXPECT_EQ(row.key, RunKey::f1);
    // One blank and 200 x make 201 bytes. The row keeps them all, and dos_tail alone cuts to 127,
    // the blank and 126 x.
    EXPECT_EQ(row.tail.size(), 201u);
    EXPECT_EQ(dos_tail(row), " " + std::string(126, 'x'));
}

struct FaultCase {
    const char* name;
    std::string line;
};

// The bad digits in the ranges are chosen so that the order check alone would let them through:
// 1G..7E works out as 1*16-1 = 15 to 126, and 01..7G as 1 to 7*16-1 = 111. Only the test of every
// digit turns them away. 65536 is the first number past the limit that still has five digits.
const std::vector<FaultCase> fault_cases = {
    {"TooFewFields", "R | PROGRAM1 | keyboard | a"},
    {"NoProgram", "R | \" /X\" | keyboard | a | \"s\""},
    {"Program4", "R | PROGRAM4 | keyboard | a | \"s\""},
    {"UnknownName", "R | PROGRAM1 nowhere | keyboard | a | \"s\""},
    {"UnendedQuote", "R | PROGRAM1 \"x | keyboard | a | \"s\""},
    {"BadEscape", "R | PROGRAM1 \"\\x4\" | keyboard | a | \"s\""},
    {"CountWithoutBytes", "R | PROGRAM1 3* | keyboard | a | \"s\""},
    {"BackwardRange", "R | PROGRAM1 7E..01 | keyboard | a | \"s\""},
    {"RangeWithABadSecondDigit", "R | PROGRAM1 1G..7E | keyboard | a | \"s\""},
    {"RangeEndingInABadDigit", "R | PROGRAM1 01..7G | keyboard | a | \"s\""},
    {"UnknownInput", "R | PROGRAM1 | pipe | a | \"s\""},
    {"KeyWithoutTheKeyboard", "R | PROGRAM1 | nul | a | \"s\""},
    {"NoKeyOnTheKeyboard", "R | PROGRAM1 | keyboard | - | \"s\""},
    {"LeftWithoutAFile", "R | PROGRAM1 | keyboard | a | \"s\" | left \"B\""},
    {"NotOnWithoutReason", "R | PROGRAM1 | keyboard | a | \"s\" | not-on host"},
    {"NameNotAWord", "R-1 | PROGRAM1 | keyboard | a | \"s\""},
    {"CodePageWithoutANumber", "R | PROGRAM1 | keyboard | a | \"s\" | code-page"},
    {"CodePageNotANumber", "R | PROGRAM1 | keyboard | a | \"s\" | code-page utf8"},
    {"CodePageQuoted", "R | PROGRAM1 | keyboard | a | \"s\" | code-page \"437\""},
    {"CodePageWithTwoNumbers", "R | PROGRAM1 | keyboard | a | \"s\" | code-page 437 850"},
    {"CodePageNegative", "R | PROGRAM1 | keyboard | a | \"s\" | code-page -437"},
    {"CodePageZero", "R | PROGRAM1 | keyboard | a | \"s\" | code-page 0"},
    {"CodePagePast65535", "R | PROGRAM1 | keyboard | a | \"s\" | code-page 65536"},
    {"CodePageTwice", "R | PROGRAM1 | keyboard | a | \"s\" | code-page 437 | code-page 437"},
    // Under a code page the tail is characters: bytes that are none would
    // reach a build as whatever its decoder makes of them.
    {"TailEndingInACutCharacter", "R | PROGRAM1 \" x\\xc3\" | keyboard | a | \"s\" | code-page 65001"},
    {"TailWithAStrayContinuationByte", "R | PROGRAM1 \" \\xa9x\" | keyboard | a | \"s\" | code-page 437"},
    {"TailWithAnOverlongCharacter", "R | PROGRAM1 \" \\xc0\\xaf\" | keyboard | a | \"s\" | code-page 65001"},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, MakesARowThatSaysWhereAndWhy) {
    // The comment and the blank line make no rows but are counted, which puts the faulty line at
    // 3.
    const RunCase row = only_row("# a comment\n\n" + GetParam().line + "\n");
    EXPECT_EQ(row.name, "Line3");
    // Looks for the end of the path only, since the temporary folder ahead of it is new for each
    // run.
    EXPECT_NE(row.fault.find("runs.txt:3: "), std::string::npos) << row.fault;
}

INSTANTIATE_TEST_SUITE_P(Rows, Fault, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
