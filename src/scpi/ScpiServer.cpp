/*
 * Serves the clients, the stop signals and timed tasks from the poll loop in Run, which reads
 * sockets, runs due tasks, carries out a round of lines and then lets finished clients go.
 * ServeLine hands a line to the Instrument, which can call back through the hooks Run sets;
 * BetweenExchanges and DuringExchange then read and serve other clients while that line is
 * unfinished, so ServeLine nests. This relies on the client list keeping its members meanwhile:
 * AcceptAll and Reap, which change it, are called from Run's own loop and nowhere deeper.
 */
#include "scpi/ScpiServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

constexpr int kListenBacklog = 16;
constexpr std::size_t kReadChunk = 16 * 1024;
// A task due in a day or never still lets the loop wake now and then; poll() takes an int.
constexpr long kLongestWaitMs = 60 * 1000;

std::string PeerName(const sockaddr_storage& address) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host,
                    sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "a client";
    }
    return ListenText({host, static_cast<std::uint16_t>(std::atoi(port))});
}

void Note(const std::string& line) {
    std::fprintf(stderr, "pelmora-ctl: %s\n", line.c_str());
}

}  // namespace

ScpiServer::ScpiServer(const ListenAddress& address, std::size_t maxClients)
    : bound(address), maxClients(maxClients) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    const std::string where = ListenText(address);
    if (const int error = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found)) {
        throw CtlFailure(ExitStatus::Usage, "cannot listen on " + where + ": " + gai_strerror(error));
    }
    // Non-blocking, because AcceptAll calls accept4 until nothing is left to take and must not
    // sleep there.
    listenFd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const bool listening =
        listenFd >= 0 && ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(listenFd, found->ai_addr, found->ai_addrlen) == 0 &&
        ::listen(listenFd, kListenBacklog) == 0;
    // Kept before freeaddrinfo and close, which may overwrite errno.
    const int error = errno;
    freeaddrinfo(found);
    if (!listening) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (listenFd >= 0) ::close(listenFd);
        throw CtlFailure(ExitStatus::Usage, "cannot listen on " + where + ": " + std::strerror(error));
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(listenFd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        bound.port = local.ss_family == AF_INET6
                         ? ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port)
                         : ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
    }
}

ScpiServer::~ScpiServer() {
    for (Client& client : clients) {
        if (client.link != Link::Broken) ::close(client.fd);
    }
    ::close(listenFd);
}

void ScpiServer::AcceptAll() {
    for (;;) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // EAGAIN: all taken; anything else (a connection reset before it was taken, no
            // descriptors left) costs that one connection, not the server.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (clients.size() >= maxClients) {
            ::close(fd);
            Note("refused " + PeerName(address) + ": already " + std::to_string(maxClients) +
                 " clients (--max-clients)");
            continue;
        }
        // A std::list keeps an element's address when others come or go; inProgress and the
        // pointers gathered while serving depend on that.
        Client& client = clients.emplace_back();
        client.fd = fd;
        client.peer = PeerName(address);
    }
}

// Whatever else it sent, an off is carried out for a client that is no longer there.
void ScpiServer::Break(Client& client, const std::string& why) {
    if (client.link == Link::Broken) return;
    if (!why.empty()) Note(client.peer + " " + why);
    ::close(client.fd);
    // poll passes over negative descriptors, so Run can leave a Broken client in its array and
    // keep the positions in step.
    client.fd = -1;
    client.link = Link::Broken;
    client.buffers.KeepOnly(SwitchesInputOff);
    client.buffers.DropOutput();
}

void ScpiServer::ReadFrom(Client& client) {
    char bytes[kReadChunk];
    const ssize_t n = ::recv(client.fd, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n > 0) {
        client.buffers.Received({bytes, static_cast<std::size_t>(n)});
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n == 0) {
        // The peer may have shut down just its sending side, so the descriptor stays open for
        // replies still owed.
        client.link = Link::HalfClosed;
        client.buffers.Ended();
        return;
    }
    Break(client, "");
}

// With wake at -1 this polls without waiting. Otherwise wake takes place 0 and first is 1, so
// polled[3] belongs to open[2]. A client with a full input buffer is left out, and its bytes stay
// in the socket.
void ScpiServer::ReadClients(int wake) {
    std::vector<pollfd> polled;
    if (wake >= 0) polled.push_back({wake, POLLIN, 0});
    const std::size_t first = polled.size();
    std::vector<Client*> open;
    for (Client& client : clients) {
        if (client.link != Link::Open || client.buffers.InputFull()) continue;
        polled.push_back({client.fd, POLLIN, 0});
        open.push_back(&client);
    }
    if (polled.empty() || ::poll(polled.data(), polled.size(), wake >= 0 ? -1 : 0) <= 0) return;
    for (std::size_t i = first; i < polled.size(); ++i) {
        if (polled[i].revents != 0) ReadFrom(*open[i - first]);
    }
}

// Sends what the socket takes now; the rest stays queued and Run asks for POLLOUT until it is
// gone. MSG_NOSIGNAL makes a write to a closed connection an error instead of a SIGPIPE, which by
// default ends the process.
void ScpiServer::Flush(Client& client) {
    const std::string& output = client.buffers.Output();
    if (client.link == Link::Broken || output.empty()) return;
    const ssize_t n = ::send(client.fd, output.data(), output.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
        client.buffers.Sent(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Break(client, "");
    }
}

// The line leaves the buffer before it is carried out, and the client stands in inProgress
// meanwhile. Execute can lead back here for another client, so inProgress works as a stack: the
// nested call pops its own entry first.
void ScpiServer::ServeLine(Client& client, Instrument& instrument) {
    const WaitingLine line = client.buffers.TakeLine();
    inProgress.push_back(&client);
    std::string reply;
    if (line.overrun) {
        instrument.Report({ScpiErrorCode::InputBufferOverrun,
                           "a line is at most " + std::to_string(kMaxLine) + " bytes"},
                          client.peer);
    } else {
        reply = instrument.Execute(line.text, client.peer);
    }
    inProgress.pop_back();
    // Reading during an exchange may have found this connection gone; the reply then has nowhere
    // to go.
    if (client.link == Link::Broken) return;
    if (!client.buffers.Queue(reply)) {
        Break(client, "dropped: it does not read its replies");
        return;
    }
    Flush(client);
}

bool ScpiServer::InProgress(const Client& client) const {
    return std::find(inProgress.begin(), inProgress.end(), &client) != inProgress.end();
}

void ScpiServer::ServeOthers(Instrument& instrument, bool (*may)(std::string_view line)) {
    for (Client& client : clients) {
        // A client's later lines must not overtake the one in progress. If may refuses the next
        // line, those behind it wait too.
        if (InProgress(client) || !client.buffers.HasLine()) continue;
        const WaitingLine& next = client.buffers.NextLine();
        if (next.overrun || may(next.text)) ServeLine(client, instrument);
    }
}

void ScpiServer::BetweenExchanges(Instrument& instrument) {
    ReadClients(-1);
    ServeOthers(instrument, MayGoBetweenExchanges);
}

void ScpiServer::DuringExchange(Instrument& instrument, int done) {
    ReadClients(done);
    ServeOthers(instrument, NeedsNoExchange);
}

// Example: A's next line is a query, B has an off and then a query. B's off goes first, then A's
// query; servedFirst holds B's query back for the next round, and the result is true.
bool ScpiServer::ServeRound(Instrument& instrument) {
    const auto ready = [](const Client& client) { return client.buffers.HasLine(); };
    // Switching the input off goes before anything else: a client whose next line does so
    // has it carried out ahead of the other clients' lines of this round.
    std::vector<const Client*> servedFirst;
    for (Client& client : clients) {
        const WaitingLine* next = ready(client) ? &client.buffers.NextLine() : nullptr;
        if (next != nullptr && !next->overrun && SwitchesInputOff(next->text)) {
            ServeLine(client, instrument);
            servedFirst.push_back(&client);
        }
    }
    bool waiting = false;
    for (Client& client : clients) {
        if (ready(client) &&
            std::find(servedFirst.begin(), servedFirst.end(), &client) == servedFirst.end()) {
            ServeLine(client, instrument);
        }
        waiting = waiting || ready(client);
    }
    return waiting;
}

// A waiting line keeps even a Broken client, so that its off is still carried out. A half-closed
// one stays until its replies are sent and is closed here; Break has already closed a broken one.
void ScpiServer::Reap() {
    clients.remove_if([](Client& client) {
        if (client.buffers.HasLine()) return false;
        if (client.link == Link::HalfClosed && client.buffers.Output().empty()) {
            ::close(client.fd);
            return true;
        }
        return client.link == Link::Broken;
    });
}

int ScpiServer::Run(Instrument& instrument, BackgroundLoad& load, StopSignals& stops,
                    const std::vector<ServeTask*>& tasks) {
    using Clock = std::chrono::steady_clock;
    instrument.BetweenExchanges([this, &instrument] { BetweenExchanges(instrument); });
    load.WhileWaiting([this, &instrument](int done) { DuringExchange(instrument, done); });
    // Takes the hooks away on return and on a throw alike, since they hold a pointer to this
    // server.
    struct Unhook {
        Instrument& instrument;
        BackgroundLoad& load;
        ~Unhook() {
            instrument.BetweenExchanges({});
            load.WhileWaiting({});
        }
    } unhook{instrument, load};
    bool linesWaiting = false;
    std::vector<pollfd> polled;
    for (;;) {
        // Places 0 and 1 are fixed; the client at position k of the list, from 0, has place k + 2.
        polled.assign({{stops.Descriptor(), POLLIN, 0}, {listenFd, POLLIN, 0}});
        for (const Client& client : clients) {
            short events = 0;
            if (client.link == Link::Open && !client.buffers.InputFull()) events |= POLLIN;
            if (!client.buffers.Output().empty()) events |= POLLOUT;
            polled.push_back({client.fd, events, 0});
        }
        int timeout = -1;
        if (linesWaiting) {
            // Lines already in the buffers make no socket readable, so a sleep here would leave
            // them lying.
            timeout = 0;
        } else {
            for (const ServeTask* task : tasks) {
                // Rounded up: 0.4 ms left gives a wait of 1 ms, where rounding down would give 0
                // and spin until the task is due. An overdue task gives a negative count, clamped
                // to 0.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(task->Due() - Clock::now());
                const int wait = static_cast<int>(std::clamp<long>(left.count(), 0, kLongestWaitMs));
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            throw CtlFailure(ExitStatus::OutputFailed, std::string("poll: ") + std::strerror(errno));
        }
        if (polled[0].revents != 0) {
            if (const auto signal = stops.WaitUntil(Clock::now())) return *signal;
        }
        // New clients go to the end of the list, so the polled ones keep their places and the loop
        // below stops before the new ones, which have no entry yet.
        if (polled[1].revents != 0) AcceptAll();
        auto it = clients.begin();
        for (std::size_t i = 2; i < polled.size(); ++i, ++it) {
            const short revents = polled[i].revents;
            // POLLHUP and POLLERR come unasked. For an open client recv is tried first, to fetch
            // remaining bytes or the error; without POLLIN the client is then dropped below. With
            // it, more may still be unread, and a later turn decides.
            if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && it->link == Link::Open) ReadFrom(*it);
            if ((revents & POLLOUT) != 0) Flush(*it);
            if ((revents & (POLLHUP | POLLERR)) != 0 && (revents & POLLIN) == 0) Break(*it, "");
        }
        for (ServeTask* task : tasks) {
            if (task->Due() <= Clock::now()) task->Run();
        }
        linesWaiting = ServeRound(instrument);
        Reap();
    }
}

}  // namespace pelmora::ctl
