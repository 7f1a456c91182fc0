/*
 * Appends one record to the file of its day, taking the file name and the record's time from a
 * single moment, so that a record made around midnight cannot get the date of one day and the time
 * of another.
 */
#include "logging/DailyLog.h"

#include <QDir>
#include <QFile>
#include <filesystem>
#include <system_error>

#include "logging/AppendWhole.h"

namespace pelmora {

DailyLog::DailyLog(QString directory, Clock clock)
    : directory_(std::move(directory)), clock_(std::move(clock)) {}

LogWrite DailyLog::Append(const LogReadings& readings) {
    return AppendAt(clock_(), readings);
}

LogWrite DailyLog::AppendAt(const QDateTime& now, const LogReadings& readings) {
    LogWrite result{now, QDir(directory_).filePath(DailyLogFileName(now.date())), std::nullopt};
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(directory_).toStdString(), error);
    // A directory that already exists is not an error.
    if (error) {
        result.failure = LogFailure{LogFault::Directory, error.value()};
        return result;
    }
    result.failure = AppendWhole(result.path, HeaderLine(), RecordLine(now.time(), readings));
    return result;
}

}  // namespace pelmora
