// What a user downloads: the DOS ZIP, listed, read and unpacked into a
// DOSBox C: drive; the Debian package, inspected, checked by lintian and
// extracted, its manual page checked by mandoc and its PROGRAM1 run on a
// pseudo-terminal. Nothing is installed on this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/commands.h"
#include "support/dosbox_run.h"
#include "support/files.h"
#include "support/program_output.h"
#include "support/terminal_run.h"

#if !defined(DOS_PACKAGE) || !defined(DOS_PROGRAMS_DIR) || !defined(DOS_HELPERS_DIR) || \
    !defined(DEBIAN_PACKAGE) || !defined(PACKAGE_VERSION)
#error "the build sets the packages' paths, DOS_PROGRAMS_DIR, DOS_HELPERS_DIR and PACKAGE_VERSION"
#endif
#if !defined(DOSBOX_EXECUTABLE) || !defined(DOSBOX_CONFIGURATION)
#error "the build sets DOSBOX_EXECUTABLE and DOSBOX_CONFIGURATION"
#endif
#ifndef PROJECT_LICENSE
#error "the build sets PROJECT_LICENSE, the path of the project's LICENSE"
#endif

namespace {

namespace fs = std::filesystem;

// Whether a command can be found on PATH, for the checkers that a machine
// may lack.
bool have_command(const std::string& name) {
    // The shell's own lookup starts nothing and gives a non-zero status for a name it can't find.
    // The name goes into the command line unquoted, so callers pass a plain word.
    return run_command("command -v " + name + " >/dev/null").status == 0;
}

// The names in a ZIP, folders left out.
std::set<std::string> zip_listing(const fs::path& zip) {
    // As a set, the names compare without regard to their order in the archive.
    std::set<std::string> names;
    for (const std::string& name : archive_names(zip)) {
        // A folder's entry is told by its trailing slash. The empty test comes first because
        // back() is undefined on an empty string.
        if (!name.empty() && name.back() != '/') names.insert(name);
    }
    return names;
}

// GoogleTest builds a new fixture object for each test, so each test unpacks the ZIP for itself
// and no test relies on another's having run before it.
class DosPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test's body from running, so a package that was never
        // built gives this one message and not a string of failed reads.
        ASSERT_TRUE(fs::exists(DOS_PACKAGE))
            << DOS_PACKAGE << " is missing: cmake --build --preset dos --target package";
        unpack_archive(DOS_PACKAGE, unpacked.path());
    }
    TemporaryFolder unpacked{"package-test"};
};

TEST_F(DosPackage, HoldsTheProgramsTextsAndSourcesUnderUpperCaseEightThreeNames) {
    // The whole set is compared, so a file too many fails the test as surely as a missing one. A
    // new file in the package has to be added here.
    const std::set<std::string> expected = {
        "APPINFO/PROGRAMS.LSM",    "BIN/PROGRAM1.EXE",        "BIN/PROGRAM2.EXE",
        "BIN/PROGRAM3.EXE",        "DOC/PROGRAMS/LICENSE.TXT", "DOC/PROGRAMS/README.TXT",
        "SOURCE/PROGRAMS/SOURCES.ZIP"};
    EXPECT_EQ(zip_listing(DOS_PACKAGE), expected);

    // regex_match must cover the whole part: PROGRAMS.LSM passes with 8 and 3 characters, while
    // README.html fails for its lower case and its four-letter extension.
    const std::regex eight_three("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?");
    for (const std::string& name : zip_listing(DOS_PACKAGE)) {
        // Iterating a path gives its components, so DOC/PROGRAMS/README.TXT is checked as DOC,
        // then PROGRAMS, then README.TXT. The slashes never reach the pattern.
        for (const fs::path& part : fs::path(name))
            EXPECT_TRUE(std::regex_match(part.string(), eight_three)) << name;
    }
    // The executables of this build, not an earlier one's.
    for (const char* program : {"PROGRAM1.EXE", "PROGRAM2.EXE", "PROGRAM3.EXE"}) {
        EXPECT_EQ(read_file(unpacked.path() / "BIN" / program),
                  read_file(fs::path(DOS_PROGRAMS_DIR) / program))
            << program;
    }
}

// Each text of the package is a DOS text.
class DosPackageText : public DosPackage, public ::testing::WithParamInterface<const char*> {};

TEST_P(DosPackageText, IsDosTextOfAtMost80Columns) {
    EXPECT_EQ(dos_text_fault(read_file(unpacked.path() / GetParam())), "") << GetParam();
}

// The last argument names each case by its file's stem, README for DOC/PROGRAMS/README.TXT,
// because GoogleTest takes only letters, digits and underscores there. Names must also be unique,
// so two texts with the same stem can't both stand in this list.
INSTANTIATE_TEST_SUITE_P(Texts, DosPackageText,
                         ::testing::Values("DOC/PROGRAMS/README.TXT", "DOC/PROGRAMS/LICENSE.TXT",
                                           "APPINFO/PROGRAMS.LSM"),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

TEST_F(DosPackage, DescriptionHasTheFieldsOfAnLsm) {
    // lines_of splits at LF alone, so each line of this DOS text still ends in its CR. That is why
    // the strings and the pattern below carry \r.
    const std::vector<std::string> lines =
        lines_of(read_file(unpacked.path() / "APPINFO/PROGRAMS.LSM"));
    // This must be an ASSERT: front() and back() are undefined on an empty vector, and two lines
    // are the least that can hold both markers.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "Begin3\r");
    EXPECT_EQ(lines.back(), "End\r");
    // Group 1 is the field's name and group 2 its value without the blanks around it: "Version:
    // 1.0  \r" gives Version and 1.0. A field with nothing but blanks after its colon doesn't
    // match, and neither does a line that begins with a blank.
    const std::regex field_line("([A-Za-z-]+): +(.*\\S) *\r");
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines) {
        std::smatch found;
        // A field that appears twice keeps its last value.
        if (std::regex_match(line, found, field_line)) fields[found[1]] = found[2];
    }
    // Looking up an absent field with [] adds it as an empty string, so a field that is missing
    // and one left blank fail in the same way.
    for (const char* field : {"Title", "Version", "Entered-date", "Description", "Summary",
                              "Keywords", "Author", "Maintained-by", "Copying-policy",
                              "Primary-site"})
        EXPECT_FALSE(fields[field].empty()) << field << " is missing";
    EXPECT_EQ(fields["Version"], PACKAGE_VERSION);
    EXPECT_EQ(fields["Copying-policy"], "MIT");
    EXPECT_TRUE(std::regex_match(fields["Entered-date"], std::regex("\\d{4}-\\d{2}-\\d{2}")))
        << fields["Entered-date"];
}

// The project's own LICENSE, as DOS text.
TEST_F(DosPackage, LicenceIsTheProjectsLicenceWithCrLf) {
    const std::string license = read_file(PROJECT_LICENSE);
    // Without this, an empty LICENSE and an empty LICENSE.TXT would compare as equal.
    ASSERT_FALSE(license.empty()) << PROJECT_LICENSE;
    EXPECT_EQ(read_file(unpacked.path() / "DOC/PROGRAMS/LICENSE.TXT"), with_crlf(license));
}

TEST_F(DosPackage, SourcesZipHoldsTheSourcesToBuildFrom) {
    // SetUp has unpacked the outer ZIP, which leaves SOURCES.ZIP as a plain file. It is only
    // listed here, not unpacked in turn.
    const std::set<std::string> sources =
        zip_listing(unpacked.path() / "SOURCE/PROGRAMS/SOURCES.ZIP");
    // The names are matched whole, so the sources must lie at the root of the ZIP and not under a
    // folder of their own.
    for (const char* file : {"CMakeLists.txt", "CMakePresets.json", "README.md", "LICENSE",
                             "sequence/sequence.cpp", "console/dos/start.asm",
                             "programs/CMakeLists.txt", "web/package-lock.json"})
        EXPECT_EQ(sources.count(file), 1u) << file;
    // The search looks anywhere in the name, so a node_modules folder is found at whatever depth
    // it lies.
    for (const std::string& file : sources)
        EXPECT_EQ(file.find("node_modules/"), std::string::npos) << file << ": installed, not a source";
}

// Unpacked as a user would onto C:, and run from there with a key typed ahead.
TEST_F(DosPackage, RunsFromItsBinFolderInDosbox) {
    // run_dosbox copies the unpacked tree to the root of C:, and the two helpers beside it. The
    // batch starts in that root, so it finds the helpers by bare name and the program under BIN.
    DosboxJob job;
    job.machine = "svga_s3";
    job.tree = unpacked.path();
    job.copies = {fs::path(DOS_HELPERS_DIR) / "KEYSTUFF.COM",
                  fs::path(DOS_HELPERS_DIR) / "EXITCODE.COM"};
    // KEYSTUFF has to come before the program for the key to be there ahead of it. Both outputs
    // are redirected to the root of C:, the one folder whose files run_dosbox reads back.
    job.batch = {"KEYSTUFF 1E61", "BIN\\PROGRAM2.EXE /X > OUT.TXT", "EXITCODE > EXI.TXT"};
    const DosboxOutcome outcome = run_dosbox({DOSBOX_EXECUTABLE, DOSBOX_CONFIGURATION}, job);
    // Checked before the files are looked up, because at() throws for a file that the batch never
    // got to write. The log then tells how far DOSBox came.
    ASSERT_TRUE(outcome.finished) << outcome.log;
    EXPECT_EQ(outcome.files.at("OUT.TXT"), whole_stream(2, "/X"));
    EXPECT_EQ(outcome.files.at("EXI.TXT"), "00 00");
}

// SetUp only checks that the package exists. Tests that need its files call extracted(), and those
// that read only its metadata or its listing do without the extraction.
class DebianPackage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DEBIAN_PACKAGE))
            << DEBIAN_PACKAGE << " is missing: cmake --build --preset host --target package";
    }
    // The package's files under a temporary root, as dpkg would install them.
    const fs::path& extracted() {
        // With -x, dpkg-deb only unpacks the files: it runs no maintainer script and leaves the
        // machine's package database alone.
        const CommandResult done =
            run_command("dpkg-deb -x " + shell_quoted(DEBIAN_PACKAGE) + " " + shell_quoted(root.path()));
        // It throws because GoogleTest's ASSERT macros return without a value and so can't be used
        // in a function that returns one.
        if (done.status != 0)
            throw std::runtime_error("cannot extract " + std::string(DEBIAN_PACKAGE) + ":\n" +
                                     done.output);
        return root.path();
    }
    TemporaryFolder root{"package-test"};
};

TEST_F(DebianPackage, InfoNamesThePackageItsVersionAndWhatItNeeds) {
    const CommandResult info = run_command("dpkg-deb --info " + shell_quoted(DEBIAN_PACKAGE));
    ASSERT_EQ(info.status, 0) << info.output;
    const std::string version = PACKAGE_VERSION;
    // dpkg-deb indents the control fields by one blank. Each string runs from that blank to the
    // line's end, so a version 1.2 isn't found in "Version: 1.2.1".
    for (const std::string& field :
         {std::string(" Package: programs\n"), " Version: " + version + "\n",
          std::string(" Architecture: amd64\n"), std::string(" Section: utils\n")})
        EXPECT_NE(info.output.find(field), std::string::npos) << field << "in\n" << info.output;
    // dpkg-shlibdeps's findings: the C library, and nothing of C++'s.
    EXPECT_TRUE(std::regex_search(info.output, std::regex("\n Depends: libc6 \\(>= [0-9.]+\\)\n")))
        << info.output;
}

TEST_F(DebianPackage, ContentsAreTheProgramsTheirManualPageAndTheirDocuments) {
    const CommandResult contents = run_command("dpkg-deb --contents " + shell_quoted(DEBIAN_PACKAGE));
    ASSERT_EQ(contents.status, 0) << contents.output;
    std::set<std::string> files;
    for (const std::string& line : lines_of(contents.output)) {
        // Each line gives mode, owner, size and time before the name, which begins at the first "
        // ./". Adding 1 skips the blank. A symbolic link keeps its " -> target", so the expected
        // names below pin the link's target too. Folders end in a slash and are dropped.
        const size_t name = line.find(" ./");
        if (name != std::string::npos && line.back() != '/') files.insert(line.substr(name + 1));
    }
    const std::set<std::string> expected = {
        "./usr/bin/PROGRAM1", "./usr/bin/PROGRAM2", "./usr/bin/PROGRAM3",
        "./usr/share/doc/programs/changelog.gz", "./usr/share/doc/programs/copyright",
        "./usr/share/lintian/overrides/programs",
        "./usr/share/man/man1/PROGRAM1.1.gz",
        "./usr/share/man/man1/PROGRAM2.1.gz -> PROGRAM1.1.gz",
        "./usr/share/man/man1/PROGRAM3.1.gz -> PROGRAM1.1.gz"};
    EXPECT_EQ(files, expected) << contents.output;
}

// Debian's own check, down to its info tags (hardening, stripping among them).
TEST_F(DebianPackage, LintianFindsNothing) {
    if (!have_command("lintian"))
        GTEST_SKIP() << "lintian is not installed (Debian package lintian, which "
                        "scripts/require-packages test installs when run as root)";
    // --no-cfg keeps a configuration file on this machine from changing the result. --display-info
    // prints the info tags and --fail-on makes them count in the status, so a failure also shows
    // its cause.
    const CommandResult lint = run_command("lintian --no-cfg --display-info "
                                           "--fail-on error,warning,info " +
                                           shell_quoted(DEBIAN_PACKAGE));
    // 2 when it reports a tag at one of those levels, 1 when it cannot check.
    EXPECT_EQ(lint.status, 0) << lint.output;
}

// Machine-readable (DEP-5), under Debian's name for MIT, with the project's
// own copyright line and licence text.
TEST_F(DebianPackage, CopyrightIsMachineReadableWithTheProjectsLicence) {
    const std::string copyright = read_file(extracted() / "usr/share/doc/programs/copyright");
    const std::string format =
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n";
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(copyright.rfind(format, 0), 0u) << copyright;
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 the PROGRAMS authors\n"
                             "License: Expat\n"),
              std::string::npos)
        << copyright;

    // The licence's text is the field's continuation lines, " ." for an empty one.
    std::string text;
    // True from a "License: " line until the first line that doesn't begin with a blank. A License
    // field without text, such as the one in the Files paragraph checked above, therefore adds
    // nothing.
    bool in_license = false;
    for (const std::string& line : lines_of(copyright)) {
        if (line.rfind("License: ", 0) == 0) {
            in_license = true;
        } else if (in_license && line.rfind(" ", 0) == 0) {
            // Undoes the field's encoding: the leading blank goes, " ." becomes an empty line, and
            // the LF that lines_of took off is put back.
            text += (line == " ." ? "" : line.substr(1)) + "\n";
        } else {
            in_license = false;
        }
    }
    std::string license = read_file(PROJECT_LICENSE);
    // Leaves out what stands before the permission text. If the word is absent, find gives npos,
    // and min turns that into the string's length, so substr returns an empty string where it
    // would otherwise throw.
    license = license.substr(std::min(license.find("Permission"), license.size()));
    EXPECT_EQ(text, license);
}

// A native package's changelog in Debian's format, read by dpkg's own parser:
// this version, signed by the package's maintainer.
TEST_F(DebianPackage, ChangelogIsThisVersionsBySameMaintainer) {
    const fs::path changelog = extracted() / "usr/share/doc/programs/changelog.gz";
    // The status is that of dpkg-parsechangelog, the last command in the pipe. The "-" makes it
    // read the unpacked changelog from standard input.
    const CommandResult parsed =
        run_command("gzip -dc " + shell_quoted(changelog) + " | dpkg-parsechangelog -l -");
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    const std::string version = PACKAGE_VERSION;
    EXPECT_NE(parsed.output.find("\nVersion: " + version + "\n"), std::string::npos)
        << parsed.output;

    const CommandResult maintainer =
        run_command("dpkg-deb --field " + shell_quoted(DEBIAN_PACKAGE) + " Maintainer");
    ASSERT_EQ(maintainer.status, 0) << maintainer.output;
    // One name, a blank, one address in angle brackets and the LF that dpkg-deb prints after the
    // value.
    EXPECT_TRUE(std::regex_match(maintainer.output, std::regex("[^<>]+ <[^<>@ ]+@[^<>@ ]+>\n")))
        << maintainer.output;
    // The maintainer's output still ends in its LF, so the match has to reach the end of the line.
    EXPECT_NE(parsed.output.find("\nMaintainer: " + maintainer.output), std::string::npos)
        << parsed.output;
}

TEST_F(DebianPackage, ManualPagePassesMandocLint) {
    if (!have_command("mandoc"))
        GTEST_SKIP() << "mandoc is not installed (Debian package mandoc, which "
                        "scripts/require-packages test installs when run as root)";
    const CommandResult lint =
        run_command("mandoc -Tlint " + shell_quoted(extracted() / "usr/share/man/man1/PROGRAM1.1.gz"));
    // run_command collects standard error as well, so an empty output means that mandoc had no
    // message on either stream.
    EXPECT_EQ(lint.output, "");
    EXPECT_EQ(lint.status, 0);
}

TEST_F(DebianPackage, ExtractedProgram1RunsOnAPseudoTerminal) {
    Launch launch;
    launch.program_file = (extracted() / "usr/bin/PROGRAM1").string();
    launch.arguments = {"/X"};
    TerminalRun run(launch);
    // The key is typed only once the prompt has been seen, and the test stops here if it never
    // comes.
    ASSERT_TRUE(run.wait_for_terminal(prompt)) << run.terminal_output();
    run.type("a");
    EXPECT_EQ(run.finish(), "exit 0");
    // The stream is looked for within the output, which also holds the prompt.
    EXPECT_NE(run.terminal_output().find(whole_stream(1, "/X")), std::string::npos)
        << run.terminal_output();

    // extracted() has already filled root above, so the page is read from there without unpacking
    // the package again.
    const CommandResult page =
        run_command("gzip -dc " + shell_quoted(root.path() / "usr/share/man/man1/PROGRAM1.1.gz"));
    EXPECT_EQ(page.output.rfind(".TH PROGRAM1 1 ", 0), 0u) << page.output.substr(0, 200);
}

}  // namespace
