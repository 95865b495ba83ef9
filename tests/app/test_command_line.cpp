/*
 * Table-driven checks of ParseCommandLine. Each case gives the arguments after the program name
 * and the expected portGiven, port and associationMode. The test builds a char* argv over its own
 * string copies, so the parser receives writable buffers that outlive the call. The port is
 * compared only when a port is expected.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// portGiven and association are expected 0 or 1 flags; port is only checked when portGiven is 1.
struct Case {
    const char* name;
    std::vector<std::string> args;
    int portGiven, port, association;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, SelectsPortAndMode) {
    const Case& c = GetParam();
    std::vector<char*> argv;
    std::string prog = "KTR218user";
    argv.push_back(prog.data());
    // Copied so that data() yields non-const char* into strings that live through the parse.
    std::vector<std::string> args = c.args;
    for (auto& a : args)
        argv.push_back(a.data());
    CommandLine cl;
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &cl);
    EXPECT_EQ(cl.portGiven, c.portGiven);
    if (c.portGiven) {
        EXPECT_EQ(cl.port, c.port);
    }
    EXPECT_EQ(cl.associationMode, c.association);
}

// The keywords ignore case. port: must start the argument and be followed by a number that fits; a
// later good port wins, a later bad one keeps the earlier value. associate counts anywhere inside
// an argument, reassociate included, but associat does not.
const Case kCases[] = {
    {"NoArguments", {}, 0, 0, 0},
    {"Port3", {"port:3"}, 1, 3, 0},
    {"UpperCasePort5", {"PORT:5"}, 1, 5, 0},
    {"PortAfterOtherText", {"xport:5"}, 0, 0, 0},
    {"PortNotANumber", {"port:abc"}, 0, 0, 0},
    {"PortEmpty", {"port:"}, 0, 0, 0},
    {"LastPortWins", {"port:5", "port:7"}, 1, 7, 0},
    {"BadLaterPortKeepsTheFirst", {"port:5", "port:x"}, 1, 5, 0},
    {"PortTooLarge", {"port:99999999999"}, 0, 0, 0},
    {"Reassociate", {"reassociate"}, 0, 0, 1},
    {"UpperCaseAssociate", {"ASSOCIATE"}, 0, 0, 1},
    {"PortAndAssociateInsideAWord", {"port:2", "x-associate-y"}, 1, 2, 1},
    {"AssociatIsNotAssociate", {"associat"}, 0, 0, 0},
};

// The case name becomes the test name, so names must stay unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
