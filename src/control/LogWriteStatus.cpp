/*
 * Tracks the daily log's state from the outcome of one record after another. Take moves between
 * writing and failing and names the change, and the two text methods put the current state or that
 * change into words. A change's line has to be asked for before the next Take, which may overwrite
 * what it tells.
 */
#include "control/LogWriteStatus.h"

namespace pelmora {
namespace {

std::string When(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

LogWriteStatus::Change LogWriteStatus::Take(const LogWrite& write) {
    path_ = write.path;
    if (write.failure) {
        // Read before failure_ is overwritten below. Three failed records and a good one give
        // BeganFailing, None, None, WritingAgain, with 3 lost.
        const bool began = !failure_;
        if (began) {
            since_ = write.at;
            lost_ = 0;
        }
        failure_ = write.failure;
        ++lost_;
        return began ? Change::BeganFailing : Change::None;
    }
    if (!failure_) return Change::None;
    failure_.reset();
    // Kept apart because lost_ returns to zero here, while ChangeLineZh still has to name the
    // count.
    lostInLastFailure_ = lost_;
    lost_ = 0;
    return Change::WritingAgain;
}

std::string LogWriteStatus::DescribeZh() const {
    if (!failure_) return {};
    return "数据记录无法写入\n文件: " + path_.toStdString() +
           "\n原因: " + DescribeLogFailureZh(*failure_) + "\n自 " + When(since_) +
           " 起\n已丢失的记录: " + std::to_string(lost_) + " 条";
}

std::string LogWriteStatus::ChangeLineZh(Change change) const {
    switch (change) {
        case Change::BeganFailing:
            return "pelmora-console: 数据记录无法写入 " + path_.toStdString() + ": " +
                   DescribeLogFailureZh(*failure_);
        case Change::WritingAgain:
            return "pelmora-console: 数据记录又写入 " + path_.toStdString() + "，期间丢失 " +
                   std::to_string(lostInLastFailure_) + " 条记录";
        case Change::None:
            break;
    }
    return {};
}

}  // namespace pelmora
