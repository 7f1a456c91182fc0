#include "logging/DailyLog.h"

#include <QDir>

#include "logging/AppendWhole.h"

namespace pelmora {

DailyLog::DailyLog(QString directory, Clock clock)
    : directory_(std::move(directory)), clock_(std::move(clock)) {}

bool DailyLog::Append(const LogReadings& readings) {
    const QDateTime now = clock_();
    if (!QDir().mkpath(directory_)) return false;
    return AppendWhole(QDir(directory_).filePath(DailyLogFileName(now.date())), HeaderLine(),
                       RecordLine(now.time(), readings));
}

}  // namespace pelmora
