#pragma once

// SCPI over a raw TCP socket: one poll() loop over the listening socket, the clients and the
// stop signals. Lines are carried out one at a time, one line of each client in turn, so
// that one busy client cannot starve the others; each client's lines in the order sent.
// Between two exchanges of a line with the load, the clients are read again and another
// client's next line is carried out there if it switches the input off or needs no exchange:
// an off waits at most for the exchange on the wire. While an exchange is on the wire, the
// lines that need none are answered.

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "master/StopSignals.h"
#include "scpi/BackgroundLoad.h"
#include "scpi/ClientBuffers.h"
#include "scpi/Instrument.h"
#include "scpi/ListenAddress.h"

namespace pelmora::ctl {

// Work the loop does on a clock of its own between lines (an MQTT poll).
class ServeTask {
  public:
    virtual ~ServeTask() = default;
    virtual std::chrono::steady_clock::time_point Due() const = 0;
    virtual void Run() = 0;
};

class ScpiServer {
  public:
    // Binds and listens; CtlFailure(Usage) when the address cannot be had.
    ScpiServer(const ListenAddress& address, std::size_t maxClients);
    ~ScpiServer();
    ScpiServer(const ScpiServer&) = delete;
    ScpiServer& operator=(const ScpiServer&) = delete;

    // The address bound, with the port the system chose for port 0.
    const ListenAddress& Bound() const { return bound; }

    // Until a stop signal, which it returns. Notes for the operator (a client dropped) go to
    // stderr.
    // load: the instrument's, to go on with the clients while it is on the wire.
    int Run(Instrument& instrument, BackgroundLoad& load, StopSignals& stops,
            const std::vector<ServeTask*>& tasks);

  private:
    // What a client has left of its connection.
    enum class Link {
        Open,        // it sends and reads
        HalfClosed,  // it has sent all it will: its lines are carried out and answered
        Broken,      // reset, or dropped: only its lines that switch the input off are carried out
    };

    struct Client {
        int fd = -1;
        std::string peer;
        ClientBuffers buffers;
        Link link = Link::Open;
    };

    void AcceptAll();
    void ReadFrom(Client& client);
    // Reads what the clients have sent by now; with wake a descriptor, waits first until one
    // sends or wake turns readable.
    void ReadClients(int wake);
    // The next line of each client whose line is not in progress, where may allows it; a
    // line too long to take is refused at once.
    void ServeOthers(Instrument& instrument, bool (*may)(std::string_view line));
    void Flush(Client& client);
    void Break(Client& client, const std::string& why);
    void ServeLine(Client& client, Instrument& instrument);
    // One line of each client that has one; true when lines are still waiting.
    bool ServeRound(Instrument& instrument);
    // Between two exchanges of a line: another client's off, or a line that needs no
    // exchange.
    void BetweenExchanges(Instrument& instrument);
    // While an exchange is on the wire, until done is readable: the lines that need none.
    void DuringExchange(Instrument& instrument, int done);
    bool InProgress(const Client& client) const;
    // Lets go of the clients that have nothing left to be done.
    void Reap();

    int listenFd = -1;
    ListenAddress bound;
    std::size_t maxClients;
    std::list<Client> clients;
    // The clients whose lines are being carried out, the outermost first: their next lines
    // wait for them.
    std::vector<const Client*> inProgress;
};

}  // namespace pelmora::ctl
