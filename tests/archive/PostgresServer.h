#pragma once

// A PostgreSQL 15 server of the test's own: initdb in a temporary directory, listening only
// on a Unix socket there, a password required, stopped at the end and dying with the test.

#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"

namespace pelmora::ctl::test {

class PostgresServer {
  public:
    static constexpr const char* kUser = "lab";
    static constexpr const char* kDatabase = "postgres";  // made by initdb
    static constexpr const char* kPassword = "bench-s3cret-29";

    // Why it cannot be run here (the server's binaries missing), or nothing.
    static std::optional<std::string> Missing();

    PostgresServer();
    ~PostgresServer();

    // Empty when it started; else what went wrong.
    const std::string& failure() const { return why; }
    // postgresql:///postgres?host=DIR&user=lab: no password, which is in the passfile.
    std::string Url() const;
    // A passfile (mode 0600) with the password, for PGPASSFILE.
    const std::string& passfile() const { return passfilePath; }

  private:
    bool Run(const std::vector<std::string>& words);
    std::vector<std::string> AsServerUser(std::vector<std::string> words) const;

    loadsim::test::TempDir dir;
    std::unique_ptr<loadsim::test::ChildProcess> server;
    std::string passfilePath;
    std::string why;
};

}  // namespace pelmora::ctl::test
