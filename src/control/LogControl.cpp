#include "control/LogControl.h"

#include <QCheckBox>
#include <QLineEdit>

#include "link/GbkCodec.h"
#include "control/ConsoleTimer.h"
#include "logging/DailyLog.h"
#include "logging/LogInterval.h"

namespace pelmora {

LogControl::LogControl(ConsoleControls& controls, ConsoleTimer& 时钟1, std::function<bool()> isConnected,
                       DailyLog& log, QObject* parent)
    : QObject(parent),
      controls_(controls),
      时钟1_(时钟1),
      isConnected_(std::move(isConnected)),
      log_(log) {
    connect(controls_.记录数据选择框, &QCheckBox::clicked, this,
            &LogControl::on记录数据选择框Click);
    connect(controls_.隔几秒, &QLineEdit::textChanged, this, &LogControl::on隔几秒Changed);
    时钟1_.SetTick([this] { onTick(); });
}

LogControl::~LogControl() {
    时钟1_.SetTick({});
}

void LogControl::on记录数据选择框Click() {
    if (controls_.记录数据选择框->isChecked() && isConnected_()) {
        时钟1_.SetPeriod(LogIntervalMs(ToGbk(controls_.隔几秒->text())));
    } else {
        时钟1_.SetPeriod(0);
    }
}

void LogControl::on隔几秒Changed(const QString& text) {
    if (controls_.记录数据选择框->isChecked()) 时钟1_.SetPeriod(LogIntervalMs(ToGbk(text)));
}

void LogControl::onTick() {
    if (!controls_.记录数据选择框->isChecked()) return;
    log_.Append({ToGbk(controls_.设定值->text()), ToGbk(controls_.编辑框3->text()),
                 ToGbk(controls_.编辑框4->text())});
}

}  // namespace pelmora
