// The simulator's own frame codec, against the bytes of an identify command and its reply.

#include "sim/codec.h"
#include "support/frames.h"

#include <gtest/gtest.h>

namespace {

// A literal with its zero bytes kept.
template <std::size_t N> std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

TEST(SimCodec, DecodesTheIdentifyCommandAndBuildsItsReply) {
    // PC 0x71 asks instrument 5 to identify itself (0x03) with tag 0x14.
    sim::Request req;
    ASSERT_EQ(sim::parseRequest("0571140305", &req), sim::Parse::Ok);
    EXPECT_EQ(req.dest, 5);
    EXPECT_EQ(req.src, 0x71);
    EXPECT_EQ(req.tag, 0x14);
    EXPECT_EQ(req.code, 3);
    EXPECT_EQ(req.fields, "");
    EXPECT_EQ(sim::buildReply(req, 0, "0100"), "71051400010007");
    EXPECT_EQ(sim::lineFrame("71051400010007"), bytes("\x00"
                                                      "71051400010007"
                                                      "\x01"));
    // A non-zero status carries no fields.
    EXPECT_EQ(sim::buildReply(req, 7, "0100"), WithChecksum("71051407"));
}

TEST(SimCodec, RejectsDamagedCommands) {
    struct Case {
        const char* text;
        sim::Parse expected;
    } cases[] = {
        {"0571140304", sim::Parse::BadChecksum}, {"0571140325", sim::Parse::BadChecksum},
        {"05711403", sim::Parse::Malformed}, // no checksum
        {"0G71140305", sim::Parse::Malformed},   {"057114030Z", sim::Parse::Malformed},
        {"2a71fe0355", sim::Parse::Ok}, // lower case digits, summed as sent
        {"2a71fe0390", sim::Parse::BadChecksum},
    };
    for (const auto& c : cases) {
        sim::Request req;
        EXPECT_EQ(sim::parseRequest(c.text, &req), c.expected) << c.text;
    }
}

TEST(SimCodec, FrameReaderCutsTextsOutOfTheByteStream) {
    std::string stream = bytes("\xFF\x55\x33\x0F\xFF"); // echo test: no text
    stream += lineCommand("0571140305");                // a command
    stream += bytes("\x00"
                    "0571\x00"
                    "287114030A\x01"); // 00 restarts the text
    stream += bytes("\x00") + std::string(sim::kMaxFrameText + 1, 'A') + "\x01"; // too long
    stream += lineCommand("287114030A");
    sim::FrameReader reader;
    std::vector<std::string> texts;
    for (char c : stream)
        if (reader.push(static_cast<uint8_t>(c))) texts.push_back(reader.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"0571140305", "287114030A", "287114030A"}));
}

} // namespace
