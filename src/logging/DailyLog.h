#pragma once

// The CSV file of the day: one record per call, the header first in a new file.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "logging/LogFailure.h"
#include "logging/LogRecord.h"

namespace pelmora {

// What became of one record: its moment, the file it was meant for, and why it is not there
// if it is not.
struct LogWrite {
    QDateTime at;
    QString path;
    std::optional<LogFailure> failure;

    explicit operator bool() const { return !failure; }
};

class DailyLog {
  public:
    using Clock = std::function<QDateTime()>;

    explicit DailyLog(QString directory, Clock clock = &QDateTime::currentDateTime);

    // Opens the file of the current date, appends the record of this moment and closes it.
    // While another holder has the file locked the record is dropped; a failure leaves the
    // file as it was.
    [[nodiscard]] LogWrite Append(const LogReadings& readings);
    // The same for the record of the moment at, which is the log's clock give or take a tick.
    [[nodiscard]] LogWrite AppendAt(const QDateTime& at, const LogReadings& readings);
    QDateTime Now() const { return clock_(); }

  private:
    QString directory_;
    Clock clock_;
};

}  // namespace pelmora
