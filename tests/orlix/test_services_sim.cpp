// The instrument services against orlix-sim over a pseudo-terminal, a pseudo-terminal that
// echoes like a two-wire bus, and the TCP relay: the simulator answers each of them.

#include "orlix/link/config.h"
#include "orlix/link/transport.h"
#include "orlix/services/io.h"
#include "orlix/services/loader.h"
#include "orlix/services/password.h"
#include "orlix/services/subdevices.h"
#include "support/sim_link.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A started simulator with an instrument at 7 and the link opened to it.
class SimLink {
  public:
    SimLink(Wire wire, std::vector<std::string> args) {
        // ORLIX_PREFIX is set to the fixture's temporary directory before the simulator process
        // starts and before the link opens, so both see it.
        setenv("ORLIX_PREFIX", dir_.path().c_str(), 1);
        // The fixed options come after the test's own: the instrument at 7, --modules 0, and log
        // and flash dump files inside the temporary directory. The tests read these files back
        // through sim().logPath() and file("flash.bin").
        args.insert(args.end(), {"--instrument", "7:0x0100", "--modules", "0", "--log",
                                 dir_.file("sim.log"), "--flash-dump", dir_.file("flash.bin")});
        // SimWireArgs builds the command line for the chosen wire around the "com" path in the
        // temporary directory. The process can fail to start, and ok() reports that.
        sim_ = std::make_unique<SimProcess>(SimWireArgs(wire, dir_.file("com"), std::move(args)));
        NrZlaczaRS = 1; // NOP wants the connector setting 1..4 even over the relay
        SimLinkOptions options;
        options.com = 1;
        // error_ stays empty on success. It holds the simulator's own error when the process is
        // not ok, and otherwise what OpenSimLink returns. Every test asserts that it is empty
        // before it calls the instrument.
        error_ = sim_->ok() ? OpenSimLink(wire, *sim_, options) : sim_->error();
    }
    // The link is closed in the destructor body, which runs before sim_ is destroyed, so the
    // simulator is still running while the link shuts down. ORLIX_COM1 is then removed so a later
    // test does not inherit it.
    ~SimLink() {
        Orlix_ZamZlacze();
        unsetenv("ORLIX_COM1");
    }
    const std::string& error() const { return error_; }
    std::string file(const char* name) const { return dir_.file(name); }
    SimProcess& sim() { return *sim_; }

  private:
    // Declared first, so it is destroyed last: the directory outlives the simulator process that
    // writes its log and flash dump into it.
    TempDir dir_;
    std::unique_ptr<SimProcess> sim_;
    std::string error_;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream then yields nothing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test runs once per wire: plain pseudo-terminal, echoing pseudo-terminal and TCP relay.
class ServicesSimTest : public ::testing::TestWithParam<Wire> {};

TEST_P(ServicesSimTest, PasswordNopAndRestartCode) {
    SimLink link(GetParam(), {"--restart-code", "9"});
    ASSERT_EQ(link.error(), "");
    EXPECT_EQ(Orlix_PodajeHaslo(7), 0);
    EXPECT_EQ(Orlix_KasujHaslo(7), 0);
    EXPECT_EQ(Orlix_NOP(7), 0);
    EXPECT_EQ(Orlix_NOP(8), 3); // nobody at 8
    unsigned char code = 0;
    // code starts at 0, so matching 9 shows that the call wrote the value given by --restart-code
    // 9.
    EXPECT_EQ(Orlix_PodKodRestartu(7, &code), 0);
    EXPECT_EQ(code, 9);
    // The log tells that a password came, never the password.
    ASSERT_TRUE(link.sim().waitForLogLines(1, 5.0));
    // The log must not contain this text anywhere.
    EXPECT_EQ(ReadFile(link.sim().logPath()).find("PlumeKavi"), std::string::npos);
}

TEST_P(ServicesSimTest, IoCellsReadBackWhatWasWritten) {
    SimLink link(GetParam(), {});
    ASSERT_EQ(link.error(), "");
    const unsigned char data[] = {0x12, 0x34, 0x00, 0xFF, 0xA5};
    // The write starts at 0xFFFE and spans five bytes, so its range reaches past 0xFFFF. The read
    // from the same address must return exactly the bytes written.
    EXPECT_EQ(Orlix_ZapWeWy(7, 0xFFFE, 5, data), 0);
    unsigned char cells[5] = {};
    EXPECT_EQ(Orlix_PodWeWy(7, 0xFFFE, 5, cells), 0);
    EXPECT_EQ(std::memcmp(cells, data, 5), 0);
    // A single read of 62 cells. Only the result 0 is checked, not the contents.
    unsigned char many[62];
    EXPECT_EQ(Orlix_PodWeWy(7, 0, 62, many), 0);
}

TEST_P(ServicesSimTest, SubordinateDevices) {
    // The count of 3 expected below matches the "7:3" given here.
    SimLink link(GetParam(), {"--subdevices", "7:3"});
    ASSERT_EQ(link.error(), "");
    int count = 0;
    EXPECT_EQ(Orlix_PodIleUrzadPodrzed(7, &count), 0);
    EXPECT_EQ(count, 3);
    unsigned char first = 0, second = 0;
    int third = 0, fourth = 0;
    char text[9] = "";
    // Asks for entry 2. text has room for the 8-character name plus its terminator.
    EXPECT_EQ(Orlix_PodIlnfoOUrzadPodrzed(7, 2, &first, &second, &third, &fourth, text), 0);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(third, 0x0102);
    EXPECT_STREQ(text, "SUB07-02");
    // With three devices, entry 3 is refused with 6, while entry 2 was accepted.
    EXPECT_EQ(Orlix_PodIlnfoOUrzadPodrzed(7, 3, &first, &second, &third, &fourth, text), 6);
}

TEST_P(ServicesSimTest, LoaderWritesIntoFlash) {
    SimLink link(GetParam(), {"--flash-unit", "2"});
    ASSERT_EQ(link.error(), "");
    const unsigned char data[] = {0x01, 0x02, 0xFF, 0x7E};
    EXPECT_EQ(Orlix_UruchomUpgradeLoader(7), 0);
    EXPECT_EQ(Orlix_ZapiszDoBuforaPamieciFLASHUL2(7, 0, 4, data), 5); // loader not started
    EXPECT_EQ(Orlix_UruchomUpgradeLoaderL2(7), 0);
    // The buffer is filled in two pieces, at offsets 0 and 2. Both pieces go into the single flash
    // write below.
    EXPECT_EQ(Orlix_ZapiszDoBuforaPamieciFLASHUL2(7, 0, 2, data), 0);
    EXPECT_EQ(Orlix_ZapiszDoBuforaPamieciFLASHUL2(7, 2, 2, data + 2), 0);
    EXPECT_EQ(Orlix_ZapiszBuforDoPamieciFLASHUL2(7, 0x10), 0); // byte 0x20 with unit 2
    EXPECT_EQ(Orlix_ZamknijUpgradeLoaderL2(7), 0);
    std::string flash = ReadFile(link.file("flash.bin"));
    // The dump must be 0x24 bytes long: 0x20 bytes of 0xFF before the write offset, then the four
    // data bytes. This shows that the two buffer pieces landed together at 0x20.
    ASSERT_EQ(flash.size(), 0x24u);
    EXPECT_EQ(flash.substr(0x20), std::string("\x01\x02\xFF\x7E", 4));
    EXPECT_EQ(flash.substr(0, 0x20), std::string(0x20, '\xFF'));
}

TEST_P(ServicesSimTest, FaultOptionsApplyToTheBinaryFrame) {
    // These two fault options shape the three results below. Code 3, as with an absent address,
    // means that no usable answer came back.
    SimLink link(GetParam(), {"--status-for", "0x48:5", "--corrupt-every", "2"});
    ASSERT_EQ(link.error(), "");
    EXPECT_EQ(Orlix_NOP(7), 3);        // refused: the binary frame has no status, so silence
    EXPECT_EQ(Orlix_KasujHaslo(7), 0); // first answer sent
    EXPECT_EQ(Orlix_KasujHaslo(7), 3); // second one carries a wrong length byte
}

// WireParamName gives each instance a readable suffix for its wire.
INSTANTIATE_TEST_SUITE_P(Wires, ServicesSimTest,
                         ::testing::Values(Wire::Pty, Wire::PtyEcho, Wire::Tcp), WireParamName());

} // namespace
