// What orlix says when its link does not open: the place it tried, and the library's own
// text in the language the environment asks for (the translation lies beside orlix).
#include "support/program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Unopened {
    const char* name;
    const char* language;
    std::vector<std::string> link;
    std::string said; // {} stands for the device path
};

void PrintTo(const Unopened& u, std::ostream* os) {
    *os << u.name;
}

class UnopenedLink : public ::testing::TestWithParam<Unopened> {};

TEST_P(UnopenedLink, NamesThePlaceInTheLanguageAsked) {
    TempDir dir;
    const Unopened& u = GetParam();
    std::vector<std::string> args = u.link;
    std::string said = u.said;
    if (const auto at = said.find("{}"); at != std::string::npos) {
        args.push_back(dir.file("no-such-device"));
        said.replace(at, 2, args.back());
    }
    args.insert(args.end(), {"identify", "40"});
    Ran run = RunProgram("orlix", args, {{"KTR218USER_LANG", u.language}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, said);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Links, UnopenedLink,
    ::testing::Values(
        Unopened{"RelayEnglish",
                 "en",
                 {"--tcp", "127.0.0.1:1"},
                 "orlix: cannot open the link on the relay 127.0.0.1:1: No connection to the "
                 "Orlix server.\n"},
        Unopened{"RelayOriginal",
                 "pl",
                 {"--tcp", "127.0.0.1:1"},
                 "orlix: cannot open the link on the relay 127.0.0.1:1: Brak połączenia ze "
                 "serverem Orlix.\n"},
        Unopened{"Device",
                 "en",
                 {"--device"},
                 "orlix: cannot open the link on {}: cannot open the serial port\n"}),
    [](const ::testing::TestParamInfo<Unopened>& info) { return info.param.name; });

} // namespace
