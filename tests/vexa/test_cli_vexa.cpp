// The tools commands of the `orlix` command line, run as a user runs them.
#include "vexa_fixture.h"

#include "support/program.h"

#include <string>
#include <vector>

namespace {

class OrlixCliTest : public VexaPrefixTest {
  protected:
    // orlix inherits the test's prefix.
    static Ran Orlix(const std::vector<std::string>& arguments) {
        // Setting QT_QPA_PLATFORM to offscreen lets the Qt program start with no display attached.
        return RunProgram("orlix", arguments, {{"QT_QPA_PLATFORM", "offscreen"}}, 60.0);
    }
};

// Hex text and a file holding the same nine digits must give the same CRC, and spaces between the
// hex bytes are accepted. Text that is not whole hex byte pairs, such as 0x3, and a missing file
// both exit with 1 and print nothing on stdout.
TEST_F(OrlixCliTest, Crc16OfHexTextAndOfAFile) {
    WriteFile("c/digits.bin", "123456789");
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    } cases[] = {
        {{"crc16", "313233343536373839"}, 0, "374B\n"},
        {{"crc16", "--file", "C:\\digits.bin"}, 0, "374B\n"},
        {{"crc16", "01 03 00 00 00 01"}, 0, "840A\n"},
        {{"crc16", "0x3"}, 1, ""},
        {{"crc16", "--file", "C:\\missing.bin"}, 1, ""},
    };
    for (const Case& c : cases) {
        // The last argument labels each case in the failure output.
        SCOPED_TRACE(c.arguments.back());
        Ran run = Orlix(c.arguments);
        // stderr is printed only when the exit code differs, to show why.
        EXPECT_EQ(run.status, c.exitCode) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(OrlixCliTest, DatafilePrintsCommentAndTable) {
    WriteFile("p/Vexa/Dane/probe.dan", "#TYP 1\n#STARTKOMEN\nprobe 7\n#ENDKOMEN\n"
                                       "#DANE 3x2\n#1 2 3\n#4 5\n");
    Ran run =
        Orlix({"datafile", "P:\\Vexa\\Dane\\probe.dan", "--columns", "3", "--ending", ".DAN"});
    EXPECT_EQ(run.status, 0) << run.err;
    // With three requested columns, the short second row is padded with NaN. The comment is
    // printed one line at a time with a two-space indent, after its line count.
    EXPECT_EQ(run.out, "comment: 1 lines\n  probe 7\nrows: 2\n1\t2\t3\n4\t5\tNaN\n");

    // The ending is matched without regard to case, as .DAN matched probe.dan above. A
    // non-matching ending makes the command fail with 1 and print nothing.
    run = Orlix({"datafile", "P:\\Vexa\\Dane\\probe.dan", "--ending", ".txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
}

} // namespace
