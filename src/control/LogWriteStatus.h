#pragma once

// Whether the daily log is being written, and since a failure began: where, why, since when
// and how many records were lost.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "logging/DailyLog.h"

namespace pelmora {

class LogWriteStatus {
  public:
    enum class Change { None, BeganFailing, WritingAgain };

    // Takes the outcome of one record; says whether it turned writing into failing or back.
    Change Take(const LogWrite& write);

    bool Failing() const { return failure_.has_value(); }
    std::uint64_t Lost() const { return lost_; }

    // While failing: the path, the reason, since when and how many records were lost.
    std::string DescribeZh() const;
    // The one line that tells of a change, for stderr.
    std::string ChangeLineZh(Change change) const;

  private:
    QString path_;
    std::optional<LogFailure> failure_;
    QDateTime since_;
    std::uint64_t lost_ = 0;
    std::uint64_t lostInLastFailure_ = 0;
};

}  // namespace pelmora
