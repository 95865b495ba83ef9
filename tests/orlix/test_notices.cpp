// The link library reports through the notice hooks; in this test program they are
// connected to the popups, as the program connects them, so that the tests of the
// link's messages and question can answer and record them as popups.
#include "orlix/link/config.h"
#include "platform/notice.h"
#include "support/temp_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class NoticesAsPopups : public ::testing::Environment {
  public:
    void SetUp() override { ConnectNoticesToPopups(); }
};

[[maybe_unused]] const auto* const kNoticesAsPopups =
    ::testing::AddGlobalTestEnvironment(new NoticesAsPopups);

// Without a program to answer (the command line), the link-type question is told on
// standard error and answered as by Escape: a direct serial link, whatever the file says.
TEST(LinkNotices, UnansweredLinkTypeQuestionGivesTheSerialLink) {
    TempPrefix machine;
    machine.write("C:\\Orlix.Kfg", "#TypLacza PolaczeniePrzezOrlixTCP\n#NrZlaczaRS 7\n");

    NoticeHooks previous = SetNoticeHooks(StderrNoticeHooks());
    ::testing::internal::CaptureStderr();
    Orlix_OdczytajKonfiguracjeOrlix();
    const std::string err = ::testing::internal::GetCapturedStderr();
    SetNoticeHooks(previous);

    EXPECT_EQ(NrZlaczaRS, 7); // the file was read
    EXPECT_EQ(TypLacza, ORLIX_LINK_SERIAL);
    EXPECT_EQ(err, "Wybierz typ połączenia.: Sposób realizacji sieci Orlix.\n");
}

} // namespace
