/*
 * Ties a check box and an interval field to a timer that writes one log record per tick. Clicks
 * and edits only set the timer's period; the record is built from the window's texts when the tick
 * comes. The outcome of each append goes through take, where LogWriteStatus decides whether
 * writing has turned to failing or back, and the box's look and the report line follow from that.
 */
#include "control/LogControl.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <cstdio>

#include "link/GbkCodec.h"
#include "control/ConsoleTimer.h"
#include "logging/DailyLog.h"
#include "logging/LogInterval.h"

namespace pelmora {
namespace {

constexpr QColor kFailingText{255, 0, 0};

void ReportToStderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

LogControl::LogControl(ConsoleControls& controls, ConsoleTimer& 时钟1, std::function<bool()> isConnected,
                       std::function<bool()> readingsFresh, DailyLog& log, QObject* parent)
    : QObject(parent),
      controls_(controls),
      时钟1_(时钟1),
      isConnected_(std::move(isConnected)),
      readingsFresh_(std::move(readingsFresh)),
      log_(log),
      report_(&ReportToStderr) {
    // clicked comes from the operator only; a setChecked from code does not emit it and so leaves
    // the timer alone.
    connect(controls_.记录数据选择框, &QCheckBox::clicked, this,
            &LogControl::on记录数据选择框Click);
    connect(controls_.隔几秒, &QLineEdit::textChanged, this, &LogControl::on隔几秒Changed);
    时钟1_.SetTick([this] { onTick(); });
}

LogControl::~LogControl() {
    // The timer is held by reference and its callback captures this, so the callback is emptied
    // before the object goes.
    时钟1_.SetTick({});
}

void LogControl::on记录数据选择框Click() {
    // The connection is asked for at the click. Without one the box stays checked but the timer
    // stands still.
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
    if (!readingsFresh_()) {
        take(log_.Append({}));
        return;
    }
    take(log_.Append({ToGbk(controls_.设定值->text()), ToGbk(controls_.编辑框3->text()),
                      ToGbk(controls_.编辑框4->text())}));
}

void LogControl::take(const LogWrite& write) {
    // Must come first: Failing, ChangeLineZh and DescribeZh below all describe the state after
    // this record.
    const LogWriteStatus::Change change = status_.Take(write);
    QCheckBox* box = controls_.记录数据选择框;
    if (change != LogWriteStatus::Change::None) {
        if (report_) report_(status_.ChangeLineZh(change));
        // A palette that sets nothing gives the box back the window's own colours.
        QPalette palette;
        if (status_.Failing()) palette.setColor(QPalette::WindowText, kFailingText);
        box->setPalette(palette);
    }
    // The count of lost records grows with every failed tick.
    box->setToolTip(QString::fromStdString(status_.DescribeZh()));
}

}  // namespace pelmora
