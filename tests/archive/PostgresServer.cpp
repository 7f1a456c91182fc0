/*
 * Sets up a throwaway PostgreSQL cluster in a temporary directory, runs it as a child process and
 * stops it again. The constructor goes through the steps in order: hand the directory to the
 * server's user when run as root, initdb, start the server, wait until it answers, write the
 * passfile. A step that fails leaves its reason in why and returns early, so a caller asks
 * failure() before using Url() or passfile(). Missing() belongs before the constructor, which
 * takes the programs and the user postgres for granted.
 */
#include "PostgresServer.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace pelmora::ctl::test {

namespace {

using std::chrono::milliseconds;
const std::string kBin = "/usr/lib/postgresql/15/bin/";

}  // namespace

// Stops at the first thing that is missing, so the answer names one program even when several are
// absent.
std::optional<std::string> PostgresServer::Missing() {
    for (const char* program : {"initdb", "postgres", "pg_isready"}) {
        if (::access((kBin + program).c_str(), X_OK) != 0) {
            return kBin + program + " is missing (Debian's postgresql-15, in scripts/setup)";
        }
    }
    if (::geteuid() == 0 && ::getpwnam("postgres") == nullptr) {
        return std::string("the server does not run as root, and there is no user postgres");
    }
    return std::nullopt;
}

// The server refuses to run as root: as root, it runs as the user postgres.
std::vector<std::string> PostgresServer::AsServerUser(std::vector<std::string> words) const {
    // The caller's words stay whole behind the "--", so their own options are not taken for
    // setpriv's. With --pdeathsig the server is sent SIGQUIT when the process that started it
    // dies.
    if (::geteuid() != 0) return words;
    words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=postgres", "--regid=postgres",
                                 "--init-groups", "--pdeathsig=SIGQUIT", "--"});
    return words;
}

bool PostgresServer::Run(const std::vector<std::string>& words) {
    const auto done = loadsim::test::RunProgram(AsServerUser(words), milliseconds(60000));
    if (done.status == 0) return true;
    // Run keeps the words without the setpriv prefix, so the message names the program that failed
    // and not its wrapper.
    why = words.front() + " failed: " + done.output;
    return false;
}

PostgresServer::PostgresServer() {
    namespace fs = std::filesystem;
    const fs::path root = dir.path();
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        ::chown(root.c_str(), user->pw_uid, user->pw_gid);
        // Others may pass through the directory to a path they know but cannot list it.
        fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec);
    }
    {
        // The block closes the stream, and so writes the password out, before initdb reads the
        // file.
        std::ofstream pw(root / "pw");
        pw << kPassword << "\n";
    }
    // Root wrote the file but initdb reads it as postgres, so others need read permission until it
    // is removed below.
    if (::geteuid() == 0) ::chmod((root / "pw").c_str(), 0644);
    if (!Run({kBin + "initdb", "-D", (root / "data").string(), "-U", kUser,
              "--auth=scram-sha-256", "--pwfile=" + (root / "pw").string(), "--no-sync",
              "-E", "UTF8", "--locale=C.UTF-8"})) {
        // server is still null here, which the destructor takes as nothing to stop.
        return;
    }
    fs::remove(root / "pw");
    // With listen_addresses empty there is no TCP port to collide on: 5432 is just part of the
    // socket's name in this directory. fsync and full page writes guard against a crash of the
    // machine, which data thrown away after the test does not need.
    server = std::make_unique<loadsim::test::ChildProcess>(
        AsServerUser({kBin + "postgres", "-D", (root / "data").string(), "-k", root.string(),
                      "-c", "listen_addresses=", "-c", "fsync=off", "-c",
                      "full_page_writes=off"}),
        loadsim::test::EnvChanges{});
    // pg_isready needs no password; it ends with 0 once the server accepts connections.
    const bool ready = loadsim::test::WaitUntil(
        [&] {
            return loadsim::test::RunProgram({kBin + "pg_isready", "-q", "-h", root.string()},
                                             milliseconds(5000))
                       .status == 0;
        },
        milliseconds(30000));
    if (!ready) {
        // Takes in what the server has printed so far, so that err() has the reason.
        server->collect(milliseconds(100));
        why = "the server did not come up: " + server->err();
        return;
    }
    passfilePath = (root / "passfile").string();
    // The fields are host, port, database, user and password; for a Unix socket libpq matches the
    // host against the socket's directory. It ignores a passfile that group or others can read,
    // hence the mode set next.
    std::ofstream(passfilePath) << root.string() << ":5432:*:" << kUser << ":" << kPassword << "\n";
    ::chmod(passfilePath.c_str(), 0600);
}

PostgresServer::~PostgresServer() {
    if (!server) return;
    // SIGINT ends open sessions instead of waiting for them to leave. The wait after it lets the
    // server finish with its files before dir, destroyed after this body, goes.
    server->signal(SIGINT);  // a fast shutdown
    server->waitExit(milliseconds(20000));
}

std::string PostgresServer::Url() const {
    // The socket's directory goes into the query because its slashes would end the host part of a
    // URL.
    return std::string("postgresql:///") + kDatabase + "?host=" + dir.path().string() +
           "&user=" + kUser;
}

}  // namespace pelmora::ctl::test
