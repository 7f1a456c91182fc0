// Another program reading the same line while the console polls.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ConsoleFixture.h"
#include "control/LinkIndicator.h"
#include "link/SerialLink.h"

namespace pelmora::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double NowMs() {
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// Opened before the console, so the console's exclusivity does not keep it out. It reads
// greedily for a second, then leaves the line alone for a second, and so on: the replies of
// its quiet seconds reach the console whole.
class Thief {
  public:
    explicit Thief(const QString& device)
        : fd_(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~Thief() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool Opened() const { return fd_ >= 0; }
    void Start(double forMs) {
        startMs_ = NowMs();
        endMs_ = startMs_ + forMs;
        thread_ = std::thread([this] { run(); });
    }
    void Join() { thread_.join(); }
    // Each stretch of time within which it took bytes, after Join.
    const std::vector<std::pair<double, double>>& Reads() const { return reads_; }
    double StartMs() const { return startMs_; }
    double EndMs() const { return endMs_; }

  private:
    void run() {
        for (double now = NowMs(); now < endMs_; now = NowMs()) {
            const bool greedy = static_cast<long>((now - startMs_) / 1000) % 2 == 0;
            pollfd ready{fd_, static_cast<short>(greedy ? POLLIN : 0), 0};
            const int waitMs = static_cast<int>(std::min(50.0, endMs_ - now)) + 1;
            if (::poll(&ready, 1, waitMs) == 1 && (ready.revents & POLLIN)) {
                std::uint8_t chunk[64];
                if (::read(fd_, chunk, sizeof chunk) > 0) reads_.emplace_back(now, NowMs());
            }
        }
    }

    const int fd_;
    double startMs_ = 0;
    double endMs_ = 0;
    std::thread thread_;
    std::vector<std::pair<double, double>> reads_;
};

struct Decode {
    double atMs;
    int function;
};

using SecondReaderTest = ConsoleFixture;

TEST_F(SecondReaderTest, StolenBytesAreNoLostDeviceAndWholeRepliesAreDecoded) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    Thief thief(PortsDir() + "/COM3");
    ASSERT_TRUE(thief.Opened());
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A settings reply writes the set value, the mark this test takes for its decode, only
    // once an earlier reply has checked the mode's radio. The field's text says nothing of
    // that: it starts as "000.0V".
    const auto modeKnown = [&] {
        return window->CC->isChecked() || window->CV->isChecked() || window->CW->isChecked() ||
               window->CR->isChecked();
    };
    ASSERT_TRUE(WaitFor(modeKnown, 5000));
    int losses = 0;
    QObject::connect(&io->端口1.link(), &SerialLink::LinkLost, [&] { ++losses; });
    // A decode writes a readout; emptied after each, the next decode shows as a text again.
    std::vector<Decode> decodes;
    QLineEdit* const measured = window->编辑框1;
    QLineEdit* const setValue = window->设定值;
    measured->clear();
    setValue->clear();
    QObject::connect(&io->端口1.link(), &SerialLink::ByteReceived, [&] {
        for (auto [field, function] : {std::pair{measured, 4}, std::pair{setValue, 3}}) {
            if (field->text().isEmpty()) continue;
            decodes.push_back({NowMs(), function});
            field->clear();
        }
    });

    thief.Start(5000);
    bool stayedGreen = true;
    WaitFor(
        [&] {
            stayedGreen = stayedGreen && window->外形框1->fillColour() == kColourConnected;
            return NowMs() > thief.EndMs();
        },
        7000);
    thief.Join();
    EXPECT_TRUE(stayedGreen);
    EXPECT_EQ(losses, 0);
    EXPECT_TRUE(IsConnected());
    ASSERT_FALSE(thief.Reads().empty()) << "nothing was stolen: the test shows nothing";

    // A reply's bytes go out between the load's receipt of its request and the stamp of its
    // last byte; it was decoded before the next request, whose tick delivers what waits.
    const auto stolen = [&](double fromMs, double toMs) {
        return std::any_of(thief.Reads().begin(), thief.Reads().end(), [&](const auto& read) {
            return read.first <= toMs && read.second >= fromMs;
        });
    };
    const std::vector<TraceFrame> trace = Trace();
    int whole = 0;
    for (std::size_t i = 1; i + 1 < trace.size(); ++i) {
        const TraceFrame& reply = trace[i];
        const TraceFrame& request = trace[i - 1];
        const TraceFrame& next = trace[i + 1];
        if (reply.received || !request.received || !next.received || reply.bytes.size() != 29 ||
            request.timeMs < thief.StartMs() || stolen(request.timeMs, reply.timeMs)) {
            continue;
        }
        ++whole;
        const int function = reply.bytes[1];
        EXPECT_TRUE(std::any_of(decodes.begin(), decodes.end(),
                                [&](const Decode& d) {
                                    return d.function == function && d.atMs > reply.timeMs &&
                                           d.atMs < next.timeMs;
                                }))
            << "the reply of function " << function << " at " << reply.timeMs
            << " ms reached the console whole but was not decoded";
    }
    EXPECT_GE(whole, 3) << "too few replies left whole to judge";
}

}  // namespace
}  // namespace pelmora::e2e
