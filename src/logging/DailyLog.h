#pragma once

// The CSV file of the day: one record per call, the header first in a new file.

#include <QDateTime>
#include <QString>
#include <functional>

#include "logging/LogRecord.h"

namespace pelmora {

class DailyLog {
  public:
    using Clock = std::function<QDateTime()>;

    explicit DailyLog(QString directory, Clock clock = &QDateTime::currentDateTime);

    // Opens the file of the current date, appends the record of this moment and closes it;
    // true when the record was written. While another holder has the file locked the record
    // is dropped; a failure leaves the file as it was.
    bool Append(const LogReadings& readings);

  private:
    QString directory_;
    Clock clock_;
};

}  // namespace pelmora
