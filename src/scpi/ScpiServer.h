#pragma once

// SCPI over a raw TCP socket: one poll() loop over the listening socket, the clients and the
// stop signals. Lines are carried out one at a time, one line of each client in turn, so
// that one busy client cannot starve the others; each client's lines in the order sent.

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "master/StopSignals.h"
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
    int Run(Instrument& instrument, StopSignals& stops, const std::vector<ServeTask*>& tasks);

  private:
    struct Client {
        int fd = -1;
        std::string peer;
        ClientState state;
        ClientBuffers buffers;
        bool peerClosed = false;
        bool gone = false;
    };

    void AcceptAll();
    void ReadFrom(Client& client);
    void Flush(Client& client);
    void Close(Client& client, const std::string& why);
    void ServeLine(Client& client, Instrument& instrument);
    // One line of each client that has one; true when lines are still waiting.
    bool ServeRound(Instrument& instrument);

    int listenFd = -1;
    ListenAddress bound;
    std::size_t maxClients;
    std::list<Client> clients;
};

}  // namespace pelmora::ctl
