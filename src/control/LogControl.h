#pragma once

// The log row: 记录数据选择框 and 隔几秒 set the period of 时钟1, and each of its ticks
// appends the record of that moment to the daily log. While records cannot be written, or the
// box is ticked with a text that is no interval, the box's text is red and its tooltip says
// why; each change is told in one line.

#include <QDateTime>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "control/ConsoleControls.h"
#include "control/LogWriteStatus.h"
#include "logging/LogRecord.h"

namespace pelmora {

class ConsoleTimer;
class DailyLog;

class LogControl : public QObject {
    Q_OBJECT
  public:
    // Uses 记录数据选择框, 隔几秒, 设定值, 编辑框3 and 编辑框4 of controls. A record shows a
    // text only while readingsFresh says it is what the load sent within the age given; else
    // its cell is empty, which reads as "no data at that moment".
    using ReadingsFresh = std::function<FreshTexts(std::chrono::milliseconds maxAge)>;
    LogControl(ConsoleControls& controls, ConsoleTimer& 时钟1, std::function<bool()> isConnected,
               ReadingsFresh readingsFresh, DailyLog& log, QObject* parent = nullptr);
    ~LogControl() override;
    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;

    // Where the line of each change between writing and failing goes; stderr unless set.
    void SetReport(std::function<void(const std::string&)> report) { report_ = std::move(report); }
    const LogWriteStatus& WriteStatus() const { return status_; }

  private:
    void on记录数据选择框Click();
    void on隔几秒Changed(const QString& text);
    void onTick();
    void take(const LogWrite& write);
    // A ticked box with a text that is no interval stops the records: shown as a failure.
    void judgeInterval();
    void setPeriod(std::int32_t ms);
    QDateTime dueMoment() const;
    std::string intervalNote() const;
    void show();

    ConsoleControls& controls_;
    ConsoleTimer& 时钟1_;
    std::function<bool()> isConnected_;
    ReadingsFresh readingsFresh_;
    DailyLog& log_;
    LogWriteStatus status_;
    std::function<void(const std::string&)> report_;
    std::optional<QDateTime> intervalStoppedSince_;
    std::optional<QDateTime> startedAt_;  // when the timer began its phase
    bool shownFailing_ = false;
};

}  // namespace pelmora
