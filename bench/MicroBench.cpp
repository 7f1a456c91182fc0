// The assembler and the decode alone, without the line: bytes per second through each, to
// set beside the 960 bytes per second a 9600 baud line carries.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>

#include "ReferenceDecode.h"
#include "ReplyFixtures.h"
#include "app/MainWindow.h"
#include "control/ConsoleContext.h"
#include "control/Receive.h"
#include "control/ResponseDecoder.h"
#include "control/SystemIo.h"
#include "link/ResponseAssembler.h"

namespace pelmora::bench {
namespace {

constexpr std::int64_t kReplyBytes = ResponseLength;

// The console's handlers over a real window that is never shown.
struct ConsoleUnderTest {
    MainWindow window;
    ConsoleState state;
    SystemIo io;
    ResponseAssembler assembler;
    ConsoleContext ctx{window, state, io.端口1, io.时钟1, io.时钟2, assembler};
};

void AcceptByte(benchmark::State& state) {
    const Reply reply = MakeReply(kReadInputRegisters, 0);
    ResponseAssembler assembler;
    for (auto _ : state) {
        for (std::uint8_t b : reply) benchmark::DoNotOptimize(assembler.AcceptByte(b));
    }
    state.SetBytesProcessed(state.iterations() * kReplyBytes);
}
BENCHMARK(AcceptByte);

// Two replies of each kind take turns, so every decode writes new texts.
void DecodeResponse(benchmark::State& state, std::uint8_t function) {
    const std::array<std::vector<GbkText>, 2> fields{FieldsOf(MakeReply(function, 0)),
                                                     FieldsOf(MakeReply(function, 1))};
    ConsoleUnderTest console;
    console.state.lastPollWasSettings = function == kReadHoldingRegisters;
    std::size_t turn = 0;
    for (auto _ : state) {
        pelmora::DecodeResponse(console.ctx, fields[turn]);
        turn ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * kReplyBytes);
}
BENCHMARK_CAPTURE(DecodeResponse, measurements, kReadInputRegisters);
BENCHMARK_CAPTURE(DecodeResponse, settings, kReadHoldingRegisters);

// Everything one received byte costs on the UI thread: the assembler, the hidden field that
// mirrors it and, at the reply's last byte, the decode. Settings and measurements alternate
// as the poll asks for them.
void OnByteReceived(benchmark::State& state) {
    const std::array<Reply, 4> replies{
        MakeReply(kReadHoldingRegisters, 0), MakeReply(kReadInputRegisters, 0),
        MakeReply(kReadHoldingRegisters, 1), MakeReply(kReadInputRegisters, 1)};
    ConsoleUnderTest console;
    std::size_t turn = 0;
    for (auto _ : state) {
        const Reply& reply = replies[turn];
        console.state.lastPollWasSettings = reply[1] == kReadHoldingRegisters;
        pelmora::ResetAssembler(console.ctx);
        for (std::uint8_t b : reply) pelmora::OnByteReceived(console.ctx, b);
        turn = (turn + 1) % replies.size();
    }
    state.SetBytesProcessed(state.iterations() * kReplyBytes);
}
BENCHMARK(OnByteReceived);

void ReferenceDecode(benchmark::State& state) {
    const std::array<Reply, 2> replies{MakeReply(kReadInputRegisters, 0),
                                       MakeReply(kReadHoldingRegisters, 0)};
    ReferenceDisplay display;
    std::size_t turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            DecodeReply(ReplyBytes(replies[turn].data(), kReplyBytes), display));
        turn ^= 1;
    }
    state.SetBytesProcessed(state.iterations() * kReplyBytes);
}
BENCHMARK(ReferenceDecode);

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    // The window is built but never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
