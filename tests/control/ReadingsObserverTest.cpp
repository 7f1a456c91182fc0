// What the console tells whoever keeps its readings: each measurement decoded, each
// measurement poll sent, and nothing else.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ReplyFields.h"
#include "app/MainWindow.h"
#include "control/ConsoleContext.h"
#include "control/Polling.h"
#include "control/ReadingsObserver.h"
#include "control/ResponseDecoder.h"
#include "control/SystemIo.h"
#include "link/ResponseAssembler.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

using test::Registers;
using test::Reply;

// Puts a recorder in the console's context as its readings observer, drives the decoder and the
// poll tick directly, and checks which calls arrive. Decoded values are kept in order of arrival,
// while requests and connections are only counted.
struct Recorder : ReadingsObserver {
    void MeasurementRequested() override { ++requests; }
    void MeasurementDecoded(const ReadoutValues& values) override { decoded.push_back(values); }
    void ConnectionOpened() override { ++connections; }
    int requests = 0;
    int connections = 0;
    std::vector<ReadoutValues> decoded;
};

class ReadingsObserverTest : public ::testing::Test {
  protected:
    MainWindow w;
    ConsoleState state;
    SystemIo io;
    ResponseAssembler assembler;
    Recorder recorder;
    // The recorder goes in by address, so it has to be declared before ctx.
    ConsoleContext ctx{w, state, io.端口1, io.时钟1, io.时钟2, io.ageTimer, assembler, &recorder};
};

// The observer gets registers 3 to 11 as raw numbers, not as the readouts' text: 125 stays 125
// here, where the window shows 12.5V.
TEST_F(ReadingsObserverTest, HearsEachMeasurementReplyWithTheReadoutsRegisters) {
    const Registers regs{0, 1, 1, 31, 35, 125, 1234, 15425, 1, 3855, 46, 0x1234};
    state.lastPollWasSettings = false;
    DecodeResponse(ctx, Reply(4, regs));
    ASSERT_EQ(recorder.decoded.size(), 1u);
    EXPECT_EQ(recorder.decoded[0], (ReadoutValues{31, 35, 125, 1234, 15425, 1, 3855, 46, 0x1234}));
}

TEST_F(ReadingsObserverTest, HearsNothingOfSettingsOrOfAReplyToAnotherPoll) {
    state.lastPollWasSettings = true;
    DecodeResponse(ctx, Reply(3, {}));
    // Function 4 is the kind that is normally reported, so only the mismatch with the last poll
    // keeps it from the recorder.
    DecodeResponse(ctx, Reply(4, {}));  // answers a poll not sent last: dropped
    EXPECT_TRUE(recorder.decoded.empty());
}

// Requests are counted when a poll is due, not when a reply comes: three of the six ticks count
// even with the port closed. Ticks alone never report a connection.
TEST_F(ReadingsObserverTest, HearsOfEveryMeasurementPollAndOfNoSettingsPoll) {
    state.lastPollWasSettings = false;
    for (int tick = 0; tick < 6; ++tick) OnPollTick(ctx);  // the port is closed: nothing goes out
    EXPECT_EQ(recorder.requests, 3);
    EXPECT_EQ(recorder.connections, 0);
}

}  // namespace
}  // namespace pelmora
