#pragma once

// The archive's tables, the same in SQLite and PostgreSQL, and the steps that bring an older
// archive forward. The version a database holds is in schema_version.

#include <QString>
#include <vector>

namespace pelmora::ctl {

// One step forward: from version index to index + 1, in one transaction.
struct Migration {
    std::vector<QString> statements;
};

const std::vector<Migration>& ArchiveMigrations();
inline int ArchiveSchemaVersion() { return static_cast<int>(ArchiveMigrations().size()); }

}  // namespace pelmora::ctl
