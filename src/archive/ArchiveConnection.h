#pragma once

// One open connection to the archive, in the thread that opened it (as Qt SQL requires):
// opened, brought to the current schema, and the runs whose process is gone marked
// interrupted. Every failure is a CtlFailure(OutputFailed) that names the archive.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>
#include <string>

#include "archive/ArchiveLocation.h"

namespace pelmora::ctl {

class ArchiveConnection {
  public:
    explicit ArchiveConnection(const ArchiveLocation& location);
    ~ArchiveConnection();
    ArchiveConnection(const ArchiveConnection&) = delete;
    ArchiveConnection& operator=(const ArchiveConnection&) = delete;

    const ArchiveLocation& location() const { return where; }

    // Prepared, bound in order and run; throws with the engine's words.
    QSqlQuery Exec(const QString& sql, const QVariantList& values = {});
    // All of it or none.
    void Transaction(const std::function<void()>& work);

    [[noreturn]] void Fail(const std::string& what) const;

  private:
    void UseWriteAheadLog();
    void Migrate();
    void MarkInterrupted();

    ArchiveLocation where;
    QString name;
    QSqlDatabase db;
};

// A NULL of the type a column takes, for PostgreSQL, which wants to know.
QVariant NullDouble();
QVariant OptionalDouble(const std::optional<double>& value);
std::optional<double> DoubleOrNone(const QVariant& value);

}  // namespace pelmora::ctl
