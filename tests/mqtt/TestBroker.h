#pragma once

// A real mosquitto broker on 127.0.0.1 at a free port, with its configuration, log and data in
// a directory of its own; it can be stopped and started again at the same port.

#include <filesystem>
#include <memory>
#include <string>

#include "ChildProcess.h"

namespace pelmora::ctl::test {

using loadsim::test::ChildProcess;
using loadsim::test::TempDir;
using loadsim::test::WaitUntil;
using std::chrono::milliseconds;

struct BrokerOptions {
    // 0: a free one.
    int port = 0;
    // Keep sessions and retained messages across a stop, as a broker in service does.
    bool persistence = false;
    // Only this user with this password may connect.
    std::string user = {};
    std::string password = {};
    // Serve TLS with a certificate for 127.0.0.1 signed by a CA made for the test.
    bool tls = false;
    // The broker's ACL file, as mosquitto reads it; empty: every client may do everything.
    std::string acl = {};
};

class TestBroker {
  public:
    TestBroker(const std::filesystem::path& dir, BrokerOptions options = {});
    ~TestBroker();
    int port() const { return listenPort; }
    // The CA that signed the broker's certificate (with tls).
    std::filesystem::path caFile() const { return dir / "ca.pem"; }
    std::string log() const;

    // SIGTERM and wait for the exit, as a broker shut down by its service manager.
    void stop();
    void start();

  private:
    void writeConfig();
    void makeCertificates();

    std::filesystem::path dir;
    BrokerOptions options;
    int listenPort = 0;
    std::unique_ptr<ChildProcess> process;
};

// A port nobody listens on at the moment.
int FreePort();

// Makes a CA of its own in dir (name.pem, name.key); throws when openssl cannot.
void MakeCertificateAuthority(const std::filesystem::path& dir, const std::string& name);

}  // namespace pelmora::ctl::test
