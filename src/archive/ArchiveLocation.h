#pragma once

// Where the run archive is: an SQLite file (the bench's own, by default) or a PostgreSQL
// database named by a URL, which may never hold a password.

#include <optional>
#include <string>

namespace pelmora::ctl {

enum class ArchiveEngine { Sqlite, Postgres };

struct ArchiveLocation {
    ArchiveEngine engine = ArchiveEngine::Sqlite;
    std::string path;  // SQLite: the file
    // PostgreSQL: the libpq connection keywords, "host=/run/pg port=5432 dbname=lab"
    std::string connectOptions;
    std::string shown;  // for messages: the path, or the URL as given
};

// $XDG_DATA_HOME/pelmora/archive.sqlite, ~/.local/share/pelmora/archive.sqlite without it.
std::string DefaultArchivePath();

// A path, or postgresql://[USER@][HOST][:PORT]/DBNAME[?host=SOCKETDIR&service=NAME...].
// Throws CtlFailure(Usage) for a URL that cannot be read or holds a password (which it does
// not echo).
ArchiveLocation ArchiveLocationOf(const std::optional<std::string>& given);

}  // namespace pelmora::ctl
