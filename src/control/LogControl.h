#pragma once

// The log row: 记录数据选择框 and 隔几秒 set the period of 时钟1, and each of its ticks
// appends the record of that moment to the daily log.

#include <QObject>
#include <functional>

#include "control/ConsoleControls.h"

namespace pelmora {

class ConsoleTimer;
class DailyLog;

class LogControl : public QObject {
    Q_OBJECT
  public:
    // Uses 记录数据选择框, 隔几秒, 设定值, 编辑框3 and 编辑框4 of controls.
    LogControl(ConsoleControls& controls, ConsoleTimer& 时钟1, std::function<bool()> isConnected,
               DailyLog& log, QObject* parent = nullptr);
    ~LogControl() override;
    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;

  private:
    void on记录数据选择框Click();
    void on隔几秒Changed(const QString& text);
    void onTick();

    ConsoleControls& controls_;
    ConsoleTimer& 时钟1_;
    std::function<bool()> isConnected_;
    DailyLog& log_;
};

}  // namespace pelmora
