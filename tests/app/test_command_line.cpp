#include "app/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<std::string> args;
    int portGiven, port, association;
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, SelectsPortAndMode) {
    const Case& c = GetParam();
    std::vector<char*> argv;
    std::string prog = "KTR218user";
    argv.push_back(prog.data());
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

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(Case{{}, 0, 0, 0}, Case{{"port:3"}, 1, 3, 0}, Case{{"PORT:5"}, 1, 5, 0},
                      Case{{"xport:5"}, 0, 0, 0}, Case{{"port:abc"}, 0, 0, 0},
                      Case{{"port:"}, 0, 0, 0}, Case{{"port:5", "port:7"}, 1, 7, 0},
                      Case{{"port:5", "port:x"}, 1, 5, 0}, Case{{"port:99999999999"}, 0, 0, 0},
                      Case{{"reassociate"}, 0, 0, 1}, Case{{"ASSOCIATE"}, 0, 0, 1},
                      Case{{"port:2", "x-associate-y"}, 1, 2, 1}, Case{{"associat"}, 0, 0, 0}));

} // namespace
