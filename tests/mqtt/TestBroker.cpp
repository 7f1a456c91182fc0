/*
 * Runs a mosquitto process for a test out of a directory that the caller supplies. The constructor
 * works in a fixed order: certificates and password file first, then the configuration that names
 * them, then the process. start() returns once the port takes a connection, so a test can connect
 * right after it. The port is chosen once and the configuration written once, both in the
 * constructor, so stop() followed by start() brings the broker back at the same address with the
 * same settings. A tool that fails, or a broker that does not start or stop in time, ends in
 * std::runtime_error.
 */
#include "TestBroker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelmora::ctl::test {
namespace {

constexpr milliseconds kToolTime{10000};

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Used as a poll: the connection is closed again without a byte of MQTT, so the broker sees a
// client that came and went.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool ok = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

void Run(const std::vector<std::string>& argv) {
    const loadsim::test::ProgramResult result = loadsim::test::RunProgram(argv, kToolTime);
    if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.output);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back into
// address. The socket has to be closed before the return, or the broker could not bind the port
// itself.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<const sockaddr*>(&address), size);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// The name is both the certificate's CN and the stem of the two files. -nodes leaves the key
// unencrypted, so that signing with it later asks for no passphrase.
void MakeCertificateAuthority(const std::filesystem::path& dir, const std::string& name) {
    Run({OPENSSL_PROGRAM, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout",
         (dir / (name + ".key")).string(), "-out", (dir / (name + ".pem")).string()});
}

// listenPort reads options, not given, which has been moved from by then. That works because
// options is declared before listenPort in the class.
TestBroker::TestBroker(const std::filesystem::path& brokerDir, BrokerOptions given)
    : dir(brokerDir), options(std::move(given)),
      listenPort(options.port != 0 ? options.port : FreePort()) {
    if (options.tls) makeCertificates();
    if (!options.user.empty()) {
        Run({MOSQUITTO_PASSWD_PROGRAM, "-b", "-c", (dir / "passwords").string(), options.user,
             options.password});
    }
    writeConfig();
    start();
}

TestBroker::~TestBroker() = default;

void TestBroker::makeCertificates() {
    MakeCertificateAuthority(dir, "ca");
    // The temporary stream is closed at the semicolon, so the file is complete before openssl
    // reads it. Clients connect by address, which is checked against the IP entry.
    std::ofstream(dir / "san.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    Run({OPENSSL_PROGRAM, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", (dir / "server.key").string(), "-out",
         (dir / "server.csr").string()});
    Run({OPENSSL_PROGRAM, "x509", "-req", "-in", (dir / "server.csr").string(), "-CA",
         caFile().string(), "-CAkey", (dir / "ca.key").string(), "-CAcreateserial", "-days", "2",
         "-extfile", (dir / "san.cnf").string(), "-out", (dir / "server.pem").string()});
}

void TestBroker::writeConfig() {
    std::ofstream config(dir / "mosquitto.conf");
    // Run as whoever runs the test, so that the broker can read and write its directory.
    config << "user " << getpwuid(geteuid())->pw_name << "\n"
           << "listener " << listenPort << " 127.0.0.1\n"
           << "log_dest file " << (dir / "mosquitto.log").string() << "\n"
           << "log_type all\n";
    if (options.persistence) {
        config << "persistence true\n"
               << "persistence_location " << dir.string() << "/\n";
    }
    if (options.user.empty()) {
        config << "allow_anonymous true\n";
    } else {
        config << "allow_anonymous false\n"
               << "password_file " << (dir / "passwords").string() << "\n";
    }
    if (!options.acl.empty()) {
        std::ofstream(dir / "acl") << options.acl;
        config << "acl_file " << (dir / "acl").string() << "\n";
    }
    if (options.tls) {
        config << "cafile " << caFile().string() << "\n"
               << "certfile " << (dir / "server.pem").string() << "\n"
               << "keyfile " << (dir / "server.key").string() << "\n";
    }
}

std::string TestBroker::log() const {
    return ReadFile(dir / "mosquitto.log");
}

// Does nothing when the broker is already stopped. SIGTERM lets mosquitto write its persistence
// file on the way out, which a later start() reads again. log() still works afterwards, since it
// reads the file and not the process.
void TestBroker::stop() {
    if (!process) return;
    process->signal(SIGTERM);
    if (!process->waitExit(milliseconds(5000))) throw std::runtime_error("mosquitto did not stop");
    process.reset();
}

void TestBroker::start() {
    // The broker logs to its file, so that nothing fills the pipes of a child nobody reads.
    process = std::make_unique<ChildProcess>(
        std::vector<std::string>{MOSQUITTO_PROGRAM, "-c", (dir / "mosquitto.conf").string()},
        loadsim::test::EnvChanges{});
    // On failure both sources go into the message, since an error met before the log file is in
    // use can show up on stderr alone.
    if (!WaitUntil([&] { return Accepts(listenPort); }, milliseconds(5000))) {
        process->collect(milliseconds(0));
        throw std::runtime_error("mosquitto did not start: " + process->err() + log());
    }
}

}  // namespace pelmora::ctl::test
