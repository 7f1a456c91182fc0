// --archive: a file, or a PostgreSQL URL turned into libpq's keywords; a password in the URL
// is refused without being repeated.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/ArchiveLocation.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {
namespace {

// The expectations share one process environment, so their order counts: the first needs an
// absolute XDG_DATA_HOME, the second needs HOME as well, because the fallback path is built from
// it. HOME stays /home/ann for tests that run later in this process.
TEST(ArchiveLocationTest, TheDefaultFollowsXdgDataHome) {
    ::setenv("XDG_DATA_HOME", "/srv/bench", 1);
    EXPECT_EQ(ArchiveLocationOf(std::nullopt).path, "/srv/bench/pelmora/archive.sqlite");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG base directory rules say
    ::setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(ArchiveLocationOf(std::nullopt).path, "/home/ann/.local/share/pelmora/archive.sqlite");
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ArchiveLocationTest, AUrlBecomesConnectionKeywords) {
    const ArchiveLocation l =
        ArchiveLocationOf("postgresql://lab@db.example:5433/runs?sslmode=require");
    EXPECT_EQ(l.engine, ArchiveEngine::Postgres);
    // The whole string is compared, so the order of the keywords counts as well as their values.
    EXPECT_EQ(l.connectOptions, "host='db.example' port='5433' dbname='runs' user='lab' sslmode='require'");
    // An empty authority gives no host, port or user; the socket directory comes from the query,
    // its %20 decoded to a space that the quotes hold within one value.
    const ArchiveLocation socket = ArchiveLocationOf("postgresql:///lab?host=/tmp/pg%20sock");
    EXPECT_EQ(socket.connectOptions, "dbname='lab' host='/tmp/pg sock'");
    EXPECT_EQ(ArchiveLocationOf("runs.sqlite").path, "runs.sqlite");
}

TEST(ArchiveLocationTest, APasswordIsRefusedAndNotEchoed) {
    for (const std::string url : {"postgresql://lab:s3cret@db/runs", "postgresql://lab@db/runs?password=s3cret"}) {
        try {
            (void)ArchiveLocationOf(url);
            ADD_FAILURE() << "accepted " << url;
        } catch (const CtlFailure& failure) {
            EXPECT_EQ(failure.status, ExitStatus::Usage);
            EXPECT_EQ(std::string(failure.what()).find("s3cret"), std::string::npos) << failure.what();
            // The refusal has to name passfile, which tells the user where a password may go
            // instead.
            EXPECT_NE(std::string(failure.what()).find("passfile"), std::string::npos) << failure.what();
        }
    }
    EXPECT_THROW((void)ArchiveLocationOf("mysql://db/runs"), CtlFailure);
    EXPECT_THROW((void)ArchiveLocationOf("postgresql://db/runs?options=-c"), CtlFailure);
}

}  // namespace
}  // namespace pelmora::ctl
