#include "control/LogControl.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "link/GbkCodec.h"
#include "control/ConsoleTimer.h"
#include "logging/DailyLog.h"
#include "logging/LogInterval.h"

namespace pelmora {
namespace {

constexpr QColor kFailingText{255, 0, 0};

// The measurements are asked for every other poll: a record at a shorter interval still takes
// the reading of the last 1.2 s, plus the reply's time on the line.
constexpr std::chrono::milliseconds kMeasurementsRefresh{1250};

void ReportToStderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

std::string When(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

}  // namespace

LogControl::LogControl(ConsoleControls& controls, ConsoleTimer& 时钟1, std::function<bool()> isConnected,
                       ReadingsFresh readingsFresh, DailyLog& log, QObject* parent)
    : QObject(parent),
      controls_(controls),
      时钟1_(时钟1),
      isConnected_(std::move(isConnected)),
      readingsFresh_(std::move(readingsFresh)),
      log_(log),
      report_(&ReportToStderr) {
    connect(controls_.记录数据选择框, &QCheckBox::clicked, this,
            &LogControl::on记录数据选择框Click);
    connect(controls_.隔几秒, &QLineEdit::textChanged, this, &LogControl::on隔几秒Changed);
    // "断开" unticks the box without a click.
    connect(controls_.记录数据选择框, &QCheckBox::toggled, this, [this] { judgeInterval(); });
    时钟1_.SetTick([this] { onTick(); });
}

LogControl::~LogControl() {
    // The timer is held by reference and its callback captures this, so the callback is emptied
    // before the object goes.
    时钟1_.SetTick({});
}

void LogControl::on记录数据选择框Click() {
    if (controls_.记录数据选择框->isChecked() && isConnected_()) {
        setPeriod(LogIntervalMs(ToGbk(controls_.隔几秒->text())));
    } else {
        setPeriod(0);
    }
    judgeInterval();
}

void LogControl::on隔几秒Changed(const QString& text) {
    if (controls_.记录数据选择框->isChecked()) setPeriod(LogIntervalMs(ToGbk(text)));
    judgeInterval();
}

void LogControl::setPeriod(std::int32_t ms) {
    // The same period keeps the timer's phase, and so the moments records are due.
    if (ms != 时钟1_.Period()) startedAt_ = ms > 0 ? std::optional(log_.Now()) : std::nullopt;
    时钟1_.SetPeriod(ms);
}

// Records are due at the start and whole intervals after it. A record carries the moment it
// was due rather than the tick's, which comes a few milliseconds either side: no second is
// written twice and none skipped. A tick that comes late by more than half an interval (the
// window was held) is the record of the moment nearest to it.
QDateTime LogControl::dueMoment() const {
    const QDateTime now = log_.Now();
    const std::int32_t interval = 时钟1_.Period();
    if (!startedAt_ || interval <= 0) return now;
    const double elapsed = static_cast<double>(startedAt_->msecsTo(now));
    const auto count = std::max<qint64>(0, std::llround(elapsed / interval));
    return startedAt_->addMSecs(count * interval);
}

void LogControl::judgeInterval() {
    const QString text = controls_.隔几秒->text();
    const std::int32_t ms = LogIntervalMs(ToGbk(text));
    const bool stopped = controls_.记录数据选择框->isChecked() && ms == 0;
    if (stopped && !intervalStoppedSince_) {
        intervalStoppedSince_ = QDateTime::currentDateTime();
        if (report_) {
            report_("pelmora-console: 数据记录停止: 间隔 \"" + text.toStdString() +
                    "\" 不是大于 0 的秒数");
        }
    } else if (!stopped && intervalStoppedSince_) {
        intervalStoppedSince_.reset();
        if (report_) {
            report_(ms > 0 ? "pelmora-console: 数据记录间隔又有效: " + text.toStdString() + " 秒"
                           : std::string("pelmora-console: 数据记录已取消"));
        }
    }
    show();
}

void LogControl::onTick() {
    if (!controls_.记录数据选择框->isChecked()) return;
    const std::chrono::milliseconds interval{时钟1_.Period()};
    const FreshTexts fresh = readingsFresh_(std::max(interval, kMeasurementsRefresh));
    LogReadings readings;
    if (fresh.设定值) readings.设定值 = ToGbk(controls_.设定值->text());
    if (fresh.measured) {
        readings.编辑框3 = ToGbk(controls_.编辑框3->text());
        readings.编辑框4 = ToGbk(controls_.编辑框4->text());
    }
    take(log_.AppendAt(dueMoment(), readings));
}

void LogControl::take(const LogWrite& write) {
    const LogWriteStatus::Change change = status_.Take(write);
    if (change != LogWriteStatus::Change::None && report_) report_(status_.ChangeLineZh(change));
    show();
}

std::string LogControl::intervalNote() const {
    const QString text = controls_.隔几秒->text();
    if (intervalStoppedSince_) {
        return "数据记录停止: 间隔 \"" + text.toStdString() + "\" 不是大于 0 的秒数\n自 " +
               When(*intervalStoppedSince_) + " 起";
    }
    const std::int32_t ms = LogIntervalMs(ToGbk(text));
    if (ms > 0 && ms < 1000) {
        return "间隔短于 1 秒: 记录的时间只到整秒, 同一秒内的几条记录时间相同";
    }
    return {};
}

void LogControl::show() {
    QCheckBox* box = controls_.记录数据选择框;
    const bool failing = status_.Failing() || intervalStoppedSince_.has_value();
    if (failing != shownFailing_) {
        shownFailing_ = failing;
        // A palette that sets nothing gives the box back the window's own colours.
        QPalette palette;
        if (failing) palette.setColor(QPalette::WindowText, kFailingText);
        box->setPalette(palette);
    }
    std::string tip = intervalNote();
    const std::string writing = status_.DescribeZh();
    if (!tip.empty() && !writing.empty()) tip += "\n";
    // The count of lost records grows with every failed tick.
    const QString shown = QString::fromStdString(tip + writing);
    if (box->toolTip() != shown) box->setToolTip(shown);
}

}  // namespace pelmora
