// A client's lines and replies, bounded whatever the client sends or fails to read.
#include <gtest/gtest.h>

#include "scpi/ClientBuffers.h"
#include "scpi/ListenAddress.h"

namespace pelmora::ctl {
namespace {

// Empties the buffers of their finished lines, asking HasLine before each TakeLine. Bytes not yet
// ended by a line feed stay behind, so a test can finish them later.
std::vector<WaitingLine> AllLines(ClientBuffers& buffers) {
    std::vector<WaitingLine> lines;
    while (buffers.HasLine()) lines.push_back(buffers.TakeLine());
    return lines;
}

TEST(ClientBuffersTest, LinesEndInLineFeedsSplitAnywhere) {
    ClientBuffers buffers;
    const std::string bytes = "*IDN?\r\nMEAS:VOLT?\n\nCURR 2";
    // One byte at a time, so that each line and the CR LF pair arrive split. The CR is not part of
    // the text, the doubled LF makes an empty third line, and "CURR 2" waits for its own LF.
    for (const char c : bytes) buffers.Received(std::string_view(&c, 1));
    const auto lines = AllLines(buffers);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, "*IDN?");
    EXPECT_EQ(lines[1].text, "MEAS:VOLT?");
    EXPECT_EQ(lines[2].text, "");
    buffers.Received("\n");
    EXPECT_EQ(AllLines(buffers).at(0).text, "CURR 2");
}

TEST(ClientBuffersTest, AnOverlongLineIsRefusedWholeAndTheNextOneTaken) {
    ClientBuffers buffers;
    // Exactly the limit with no LF yet is neither a line nor an overrun. The "B" that follows goes
    // one byte over, and everything up to the LF belongs to the refused line, so "INP ON" must not
    // surface as a command.
    buffers.Received(std::string(kMaxLine, 'A'));
    EXPECT_FALSE(buffers.HasLine());
    buffers.Received("BCURR 1;INP ON\n*IDN?\n");
    const auto lines = AllLines(buffers);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_TRUE(lines[0].overrun);
    EXPECT_EQ(lines[1].text, "*IDN?");
    EXPECT_FALSE(lines[1].overrun);
}

TEST(ClientBuffersTest, ALineOfExactlyTheLimitIsTaken) {
    ClientBuffers buffers;
    // The LF does not count towards the limit.
    buffers.Received(std::string(kMaxLine, 'A') + "\n");
    const auto lines = AllLines(buffers);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_FALSE(lines[0].overrun);
}

TEST(ClientBuffersTest, InputAndOutputAreBounded) {
    ClientBuffers buffers;
    while (!buffers.InputFull()) buffers.Received("*OPC?\n");
    buffers.TakeLine();
    EXPECT_FALSE(buffers.InputFull());
    bool kept = true;
    std::size_t replies = 0;
    // The second condition ends the loop even if Queue were to accept replies for ever.
    while (kept && replies < 2 * kMaxWaitingOutput) {
        kept = buffers.Queue("1\n");
        ++replies;
    }
    EXPECT_FALSE(kept);
    // Each reply takes two bytes and the refused one is counted too. With a bound of 8 bytes, four
    // replies fit and the fifth is refused, giving 5.
    EXPECT_EQ(replies, kMaxWaitingOutput / 2 + 1);
}

// What a reset client leaves: its offs, in order, and room for input again.
TEST(ClientBuffersTest, KeepingOnlyTheOffsDropsTheRestAndTheUnendedLine) {
    ClientBuffers buffers;
    while (!buffers.InputFull()) buffers.Received("MEAS:VOLT?\n");
    // A full input still takes what is handed to it, here two offs with an overlong line between
    // them and an unended "CURR 4".
    buffers.Received("INP OFF\n" + std::string(kMaxLine + 1, 'A') + "\n*RST\nCURR 4");
    buffers.KeepOnly([](std::string_view line) { return line == "INP OFF" || line == "*RST"; });
    EXPECT_FALSE(buffers.InputFull());
    buffers.Received("\n");
    std::vector<std::string> texts;
    for (const auto& line : AllLines(buffers)) texts.push_back(line.text);
    // The LF that would have ended "CURR 4" ends an empty line.
    EXPECT_EQ(texts, (std::vector<std::string>{"INP OFF", "*RST", ""}));
}

TEST(ListenAddressTest, NumericAddressesWithTheirPort) {
    const auto v4 = ParseListenAddress("0.0.0.0:5025");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->host, "0.0.0.0");
    EXPECT_EQ(v4->port, 5025);
    // Port 0 is a valid port here, and ListenText puts back the brackets that an IPv6 host needs
    // before its port.
    const auto v6 = ParseListenAddress("[::1]:0");
    ASSERT_TRUE(v6);
    EXPECT_EQ(ListenText(*v6), "[::1]:0");
    // In turn: a name, no port, an empty port, one above 65535, IPv6 without brackets, a port with
    // a trailing letter and an address of three parts.
    for (const char* bad : {"localhost:5025", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536",
                            "::1:5025", "127.0.0.1:50x", "1.2.3:5025"}) {
        EXPECT_FALSE(ParseListenAddress(bad)) << bad;
    }
}

}  // namespace
}  // namespace pelmora::ctl
