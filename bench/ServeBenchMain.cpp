// pelmora-bench-serve: what serve costs a SCPI query. The same virtual load is read directly
// through LoadSession (the serial exchange alone), then through serve by one client, by
// eight at once, with the three measurements of one line, and with FETCh, which never touches
// the line.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "VirtualLoad.h"
#include "master/LoadSession.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pelmora;

// At 38.5 ms or more on the wire for each read, 200 reads take at least 7.7 seconds a series;
// FETCh does without the line, so it can afford 5000.
constexpr int kSerialQueries = 200;
constexpr int kFetchQueries = 5000;
constexpr int kClients = 8;
constexpr std::chrono::seconds kParallelRun{10};
// A single-block read: an 8-byte request and a 29-byte reply, 10 bits a character.
constexpr double kWireSecondsPerRead = 37 * 10 / 9600.0;

// Sorts its own copy, so the caller's list keeps its order. An even count gives the upper of the
// two middle values: index 100 for 200 times. Empty input gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The index is cut down to a whole number, with no interpolation: for 200 values and p = 0.95,
// 0.95 * 199 = 189.05 picks index 189. p must lie within 0 to 1.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[static_cast<std::size_t>(p * (values.size() - 1))];
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One blocking client with at most one query under way. Not for sharing between threads, as the
// socket and the receive buffer have no lock; ParallelRate gives each thread its own.
class Connection {
  public:
    explicit Connection(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Without Nagle's algorithm a short query leaves at once, so no wait for an
        // acknowledgement gets into the measured times.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd); }
    bool Query(const std::string& line, std::string& reply) {
        const std::string sent = line + "\n";
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole benchmark. A partial send counts as failure too.
        if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) {
            return false;
        }
        // The buffer is searched before each recv, so a line that is already there is returned
        // without blocking, and one that comes in pieces is put together first.
        for (;;) {
            const auto end = received.find('\n');
            if (end != std::string::npos) {
                reply = received.substr(0, end);
                received.erase(0, end + 1);
                return true;
            }
            char bytes[512];
            const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
            if (n <= 0) return false;
            received.append(bytes, static_cast<std::size_t>(n));
        }
    }
    bool ok = false;

  private:
    int fd = -1;
    // What came after the last newline handed out, kept for the next Query.
    std::string received;
};

// Milliseconds per query, each sent once the last reply is in.
std::vector<double> TimedQueries(Connection& c, const std::string& line, int count) {
    std::vector<double> times;
    std::string reply;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        // One bad reply voids the whole series: the empty result makes main end with status 1, so
        // no figure rests on a partial run.
        if (!c.Query(line, reply) || reply.empty() || reply[0] == '-') {
            std::fprintf(stderr, "%s: no good reply (%s)\n", line.c_str(), reply.c_str());
            return {};
        }
        times.push_back(MsSince(start));
    }
    return times;
}

// The session is local and gone on return, before main starts serve on the same device.
std::vector<double> DirectReads(const std::string& device) {
    ctl::LoadSession session(device);
    std::vector<double> times;
    for (int i = 0; i < kSerialQueries; ++i) {
        const auto start = Clock::now();
        const auto block = session.TryReadBlock(1, ctl::RegisterKind::Input);
        if (std::holds_alternative<ctl::ExchangeError>(block)) {
            std::fprintf(stderr, "a direct read failed\n");
            return {};
        }
        times.push_back(MsSince(start));
    }
    return times;
}

int ServePort(QProcess& serve) {
    const QString prefix = QStringLiteral("listening on 127.0.0.1:");
    while (serve.waitForReadyRead(5000)) {
        // Only whole lines are taken; half a line stays buffered until the rest arrives, so a port
        // number is never read cut short.
        while (serve.canReadLine()) {
            const QString line = QString::fromUtf8(serve.readLine()).trimmed();
            if (line.startsWith(prefix)) return line.mid(prefix.size()).toInt();
        }
    }
    return 0;
}

// Each client sends its next query as soon as its last is answered. The threads use this
// function's locals by reference, so they must all be joined before it returns. 250 answers in the
// 10 seconds give 25.0 per second.
double ParallelRate(int port) {
    std::atomic<long> answered{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const auto end = Clock::now() + kParallelRun;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&] {
            Connection c(port);
            std::string reply;
            while (Clock::now() < end) {
                if (!c.Query("MEAS:VOLT?", reply)) {
                    failed = true;
                    return;
                }
                ++answered;
            }
        });
    }
    for (auto& t : threads) t.join();
    if (failed) std::fprintf(stderr, "a parallel client lost its connection\n");
    return static_cast<double>(answered) / std::chrono::duration<double>(kParallelRun).count();
}

void Row(const char* what, double median, double p95, double perSecond, const char* goal) {
    std::printf("%-44s %9.3f %9.3f %9.1f   %s\n", what, median, p95, perSecond, goal);
}

// The parallel run counts answers without timing them, so both time columns stay blank.
void RateRow(const char* what, double perSecond, const char* goal) {
    std::printf("%-44s %9s %9s %9.1f   %s\n", what, "", "", perSecond, goal);
}

}  // namespace

// A failed measurement gives status 1, but a missed goal is only printed and still gives 0.
int main() {
    QTemporaryDir home;
    auto load = bench::StartVirtualLoad(home.path());
    if (!load || !home.isValid()) return 1;
    const std::string device = load->portLink().toStdString();

    const auto direct = DirectReads(device);
    if (direct.empty()) return 1;

    // Declared after the load and its home, so it is destroyed first, and on an early return
    // QProcess kills a serve that is still running.
    QProcess serve;
    if (!bench::StartChild(serve, QStringLiteral(PELMORA_CTL),
                           {"serve", "--device", QString::fromStdString(device), "--listen", "127.0.0.1:0"},
                           bench::EnvironmentWithHome(home.path()))) {
        return 1;
    }
    const int port = ServePort(serve);
    if (port == 0) return 1;
    std::vector<double> measured;
    std::vector<double> threeOfALine;
    std::vector<double> fetched;
    {
        // Gone before the eight come: serve takes eight clients unless told otherwise.
        Connection one(port);
        measured = TimedQueries(one, "MEAS:VOLT?", kSerialQueries);
        threeOfALine = TimedQueries(one, "MEAS:VOLT?;CURR?;POW?", kSerialQueries);
        fetched = TimedQueries(one, "FETC:VOLT?", kFetchQueries);
    }
    if (measured.empty() || threeOfALine.empty() || fetched.empty()) return 1;
    const double parallel = ParallelRate(port);
    bench::StopChild(serve);

    std::printf("%-44s %9s %9s %9s   %s\n", "", "median ms", "p95 ms", "per s", "goal");
    // 37 characters of 10 bits at 9600 bit/s are 38.542 ms, or 25.9 reads per second. It is
    // computed, so median and 95th percentile are the same.
    Row("wire limit, one block read at 9600 bit/s", kWireSecondsPerRead * 1000, kWireSecondsPerRead * 1000,
        1 / kWireSecondsPerRead, "");
    Row("serial exchange alone (LoadSession read)", Median(direct), Percentile(direct, 0.95),
        1000 / Median(direct), "");
    Row("MEAS:VOLT? through serve, one client", Median(measured), Percentile(measured, 0.95),
        1000 / Median(measured), "near the exchange alone");
    RateRow("MEAS:VOLT? through serve, 8 clients at once", parallel, "near the exchange alone");
    // Three separate block reads would need 115.6 ms on the wire alone, so 45 ms can only be met
    // when one read serves all three values.
    Row("MEAS:VOLT?;CURR?;POW? through serve", Median(threeOfALine), Percentile(threeOfALine, 0.95),
        1000 / Median(threeOfALine), Median(threeOfALine) <= 45 ? "45 ms: MET" : "45 ms: MISSED");
    Row("FETC:VOLT? through serve (no exchange)", Median(fetched), Percentile(fetched, 0.95),
        1000 / Median(fetched), "");
    // The two series were taken one after the other and have no pairs to subtract, hence the
    // difference of medians: 41.5 ms less 40.2 ms gives 1.3 ms, MET.
    const double added = Median(measured) - Median(direct);
    std::printf("\nlatency serve adds to a query over the serial exchange alone: %.3f ms "
                "(median less median; goal: under 2 ms) %s\n",
                added, added < 2 ? "MET" : "MISSED");
    return 0;
}
