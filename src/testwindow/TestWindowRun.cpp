/*
 * Shows a running test and its end, from the signals StartTest connected. Each reading goes
 * through OnSampled, which keeps step_ as the state of the current step and derives from it the
 * times, the marked row, the values and the guards. OnEnded stores the outcome, then writes the
 * reason, the files, the verdict and the archive's record, and takes the step marker away. The
 * rows it marks are those ShowSteps made from lines_, so the two must stay in step.
 */
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QUrl>
#include <cstdio>

#include "records/BdfMetadata.h"
#include "testwindow/TestWindow.h"

// The window while a test runs and when it has ended.

namespace pelmora {
namespace {

// Fixed(12.346, 2) gives "12.35". A text longer than 31 characters is cut, never written past the
// buffer.
std::string Fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The end in words, and its colour.
std::pair<std::string, const char*> EndWords(const ctl::ProgramResult& result) {
    // A run can count as Done although a guard ended its last step; it is then worded as a guard's
    // ending, in amber and not green. The test for no steps comes first, as back() on an empty
    // list is undefined.
    const bool guard = !result.steps.empty() && result.steps.back().end_key == "guard";
    switch (result.status) {
        case ctl::ExitStatus::Done:
            if (guard) return {"守护结束了测试: " + result.stopped, "#b7791f"};
            return {"测试完成: " + result.stopped, "#1a7f37"};
        case ctl::ExitStatus::GuardStopped:
            return {"守护结束了测试, 负载输入已关闭: " + result.stopped, "#b7791f"};
        case ctl::ExitStatus::Interrupted:
            return {"已停止, 负载输入已关闭: " + result.stopped, "#b7791f"};
        // The one ending that asks the operator to act, since the input may still be on; hence
        // red, with the message preferred to the plain stop reason.
        case ctl::ExitStatus::OffNotConfirmed:
            return {"负载关闭未确认, 负载可能仍在放电: 请在负载上关闭输入。" +
                        result.message.value_or(result.stopped),
                    "#c0392b"};
        default:
            return {"出错结束: " + result.message.value_or(result.stopped), "#c0392b"};
    }
}

}  // namespace

void TestWindow::OnSampled(const LiveSample& live) {
    const ctl::RunPlace& place = live.place;
    const auto& m = live.sample.measured;
    // The count tells a new step where the index cannot: a loop comes back to the same index, and
    // a loop of one step never leaves it.
    if (place.stepCount != runningCount_) {
        runningCount_ = place.stepCount;
        step_ = StepState{};
        step_.step = FindStep(run_->program(), place.stepIndex);
        // A step's start is its first reading, and progress is measured from these figures. If
        // that reading has no measurement, the start voltage stays empty for the whole step.
        step_.startSeconds = place.seconds;
        step_.startAmpHours = place.ampHours;
        step_.startVolts = m ? std::optional(m->volts) : std::nullopt;
        stepStarts_.push_back(place.seconds);
        // Emitted after the start is stored, so a listener that asks StepStarts() finds the new
        // step in it.
        emit StepBegan(live.readAt);
    }
    step_.seconds = place.seconds;
    step_.ampHours = place.ampHours;
    step_.volts = m ? std::optional(m->volts) : std::nullopt;

    const auto progress = StepProgress(step_);
    const auto left = StepSecondsLeft(step_, run_->program().capacityAh, place.ampHours);
    std::string times = "已用 " + ClockText(place.seconds);
    if (left) times += "    预计本步剩余 " + ClockText(*left);
    times_->setText(Q(times));
    // Progress is a fraction, so 0.42 shows as "42 %"; where none can be given, the text is empty
    // and MarkStep leaves it out.
    MarkStep(place.stepIndex, place.cycleCount,
             progress ? Fixed(*progress * 100, 0) + " %" : std::string());

    ShowValues(live);

    // The hotter of the two sensors counts: 31 and 34 °C give 34. Without a measurement, voltage
    // and temperature are empty while time, charge and energy still go in.
    GuardReading now{m ? std::optional(m->volts) : std::nullopt,
                     m ? std::optional(std::max(m->temperature1, m->temperature2)) : std::nullopt,
                     place.seconds, place.ampHours, place.wattHours};
    std::string guards = "守护:";
    for (const std::string& line : GuardLines(run_->program().guards, now)) guards += "\n  " + line;
    guards_->setText(Q(guards));
}

void TestWindow::ShowValues(const LiveSample& live) {
    // Kept so that OnEnded can show the last reading once more with the device no longer marked as
    // away.
    lastLive_ = live;
    const auto& m = live.sample.measured;
    std::string values;
    if (m) {
        // Power is the product of the two readings: 3.70 V at 10.00 A shows 37.0 W.
        values = "电压 " + Fixed(m->volts, 2) + " V    电流 " + Fixed(m->amps, 2) + " A    功率 " +
                 Fixed(m->volts * m->amps, 1) + " W\n温度1 " + Fixed(m->temperature1, 0) +
                 " °C    温度2 " + Fixed(m->temperature2, 0) + " °C\n";
    } else if (live.deviceAway) {
        // Two line ends, here and below, keep the label at three lines as with a measurement, so
        // the layout does not jump when readings fail.
        values = "无读数: 设备已断开, 控制台每秒重连一次\n\n";
    } else {
        values = "无读数\n\n";
    }
    values += "电量 " + Fixed(live.place.ampHours, 3) + " Ah    能量 " +
              Fixed(live.place.wattHours, 2) + " Wh";
    live_->setText(Q(values));
    live_->setStyleSheet(m                 ? QString()
                         : live.deviceAway ? QStringLiteral("color: #c0392b")
                                           : QStringLiteral("color: grey"));
}

// Rewrites all rows, which also clears the marker of the step before. A running step at depth 1 in
// its second cycle reads "    ▶  ", its text, then "第 2 轮" and the progress. An index of -1 stands
// for no step running.
void TestWindow::MarkStep(int index, int cycle, const std::string& progress) {
    for (int row = 0; row < steps_->count() && row < static_cast<int>(lines_.size()); ++row) {
        const StepLine& line = lines_[static_cast<std::size_t>(row)];
        const bool running = line.index == index;
        QString text = QString(line.depth * 4, QLatin1Char(' ')) +
                       (running ? QStringLiteral("▶  ") : QStringLiteral("   ")) + Q(line.text);
        if (running) {
            // The cycle counts from 1 throughout; it says something only of a step in a loop.
            if (line.depth > 0) text += QStringLiteral("   第 %1 轮").arg(cycle);
            if (!progress.empty()) text += QStringLiteral("   ") + Q(progress);
        }
        QListWidgetItem* item = steps_->item(row);
        item->setText(text);
        QFont font = item->font();
        font.setBold(running);
        item->setFont(font);
        if (running) steps_->scrollToItem(item);
    }
}

void TestWindow::OnEvent(const QString& text) {
    lastEvent_->setText(QStringLiteral("最后事件: ") + text);
}

void TestWindow::OnStepEnded(const ctl::StepRecord& step) {
    // Shares its label with OnEvent, so whichever came last is what stands there.
    lastEvent_->setText(QStringLiteral("最后事件: 步骤 #%1 结束: ").arg(step.index) + Q(step.why));
}

void TestWindow::OnEnded(const TestOutcome& outcome) {
    // Stored first, because OpenReport and outcome() read it from here after the signal's argument
    // is gone.
    outcome_ = outcome;
    const auto [words, colour] = EndWords(outcome.result);
    result_->setText(Q(words));
    result_->setStyleSheet(QStringLiteral("color: %1; font-weight: bold").arg(colour));
    summary_->setPlainText(Q(outcome.summaryText));
    QString files = QStringLiteral("写入的文件, 在 %1:").arg(QFileInfo(Q(outcome.files.csv)).path());
    for (const std::string& path : {outcome.files.csv, ctl::BdfMetadataPath(outcome.files.csv),
                                    outcome.files.summary, outcome.files.plot, outcome.files.report}) {
        // Lists what is really on disk; files that could not be written follow below with their
        // reasons.
        if (QFileInfo::exists(Q(path))) files += QStringLiteral("  ") + QFileInfo(Q(path)).fileName();
    }
    for (const std::string& failure : outcome.fileFailures) {
        files += QStringLiteral("\n  <未能写入> ") + Q(failure);
    }
    files_->setText(files);
    files_->setStyleSheet(outcome.fileFailures.empty() ? QString()
                                                       : QStringLiteral("color: #c0392b"));
    ShowVerdict(outcome);
    ShowRecord(outcome);
    // The time of the last reading, not of the end itself; it is 0 when no reading arrived.
    times_->setText(QStringLiteral("已结束, 用时 ") + Q(ClockText(step_.seconds)));
    // An off confirmed was confirmed by the device: it is away no longer.
    if (lastLive_ && lastLive_->deviceAway &&
        outcome.result.status != ctl::ExitStatus::OffNotConfirmed) {
        LiveSample back = *lastLive_;
        back.deviceAway = false;
        ShowValues(back);
    }
    MarkStep(-1, 0, {});
    ShowButtons();
}

void TestWindow::ShowVerdict(const TestOutcome& outcome) {
    const ctl::PassVerdict& verdict = outcome.verdict;
    const auto coloured = [](bool passed, const QString& text) {
        // Escaped because the label reads HTML, where a "<" in a limit would be taken for a tag.
        // Both arguments go in with one call, so a "%1" inside the text is not replaced.
        return QStringLiteral("<span style=\"color: %1\">%2</span>")
            .arg(passed ? "#1a7f37" : "#c0392b", text.toHtmlEscaped());
    };
    // With no limits set there is nothing to pass or fail, so neither colour is shown.
    if (verdict.results.empty()) {
        verdict_->setText(QStringLiteral("判定: 程序未设合格限值 ([pass]), 无判定"));
        return;
    }
    QString text = QStringLiteral("<b>") +
                   coloured(verdict.passed, verdict.passed ? QStringLiteral("判定: 合格")
                                                           : QStringLiteral("判定: 不合格")) +
                   QStringLiteral("</b>");
    for (const ctl::PassResult& r : verdict.results) {
        text += QStringLiteral("<br>&nbsp;&nbsp;") +
                coloured(r.passed, (r.passed ? QStringLiteral("✔ 合格    ")
                                             : QStringLiteral("✘ 不合格  ")) +
                                       Q(r.limit.key + " = \"" + r.limit.given + "\": " + r.found));
    }
    verdict_->setText(text);
    // Its lines whole, whatever the space the summary above would take.
    verdict_->setMinimumHeight(verdict_->heightForWidth(verdict_->width()));
}

// The archive's record and the report are judged apart: one can fail while the other is in place.
void TestWindow::ShowRecord(const TestOutcome& outcome) {
    if (outcome.archiveFailure) {
        record_->setText(QStringLiteral("档案: 未能记录测试的结束: ") + Q(*outcome.archiveFailure));
        record_->setStyleSheet(QStringLiteral("color: #c0392b"));
    } else {
        record_->setText(QStringLiteral("档案: 测试 %1 已记录在 %2")
                             .arg(Q(outcome.runId), Q(archive_.shown)));
        record_->setStyleSheet(QString());
    }
    // The report counts as written only when no failure was told and its file exists. If it is
    // missing without a told failure, the text falls back to "no file" and the path.
    const bool written = !outcome.reportFailure && QFileInfo::exists(Q(outcome.files.report));
    openReport_->setEnabled(written);
    if (written) {
        report_->setText(Q(outcome.files.report));
        report_->setStyleSheet(QString());
    } else {
        report_->setText(QStringLiteral("报告未能写入: ") +
                         Q(outcome.reportFailure.value_or("no file " + outcome.files.report)));
        report_->setStyleSheet(QStringLiteral("color: #c0392b"));
    }
}

void TestWindow::OpenReport() {
    // StartTest clears outcome_, so there is no report to open until the new run has ended.
    if (!outcome_) return;
    const QString path = Q(outcome_->files.report);
    // Looked up again at each click, since the file may have been moved or deleted after the run.
    if (!QFileInfo::exists(path)) {
        openReport_->setEnabled(false);
        report_->setText(QStringLiteral("报告已不在: ") + path);
        report_->setStyleSheet(QStringLiteral("color: #c0392b"));
    } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        // openUrl returns false when the desktop could not hand the file to a program; the path is
        // shown so that it can be opened by hand.
        report_->setText(QStringLiteral("未能打开报告 (没有打开 PDF 的程序?): ") + path);
        report_->setStyleSheet(QStringLiteral("color: #c0392b"));
    }
}

}  // namespace pelmora
