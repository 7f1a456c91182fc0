/*
 * Turns a program and the latest readings into the text and numbers shown while a test runs. The
 * step list and the search for a step both walk the program's tree of loops depth first, so a
 * step's number links a line to its step. Progress and time left work from the differences between
 * a step's start and now, and the guard lines set each limit beside its reading. Nothing is kept
 * between calls.
 */
#include "testwindow/TestProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pelmora {
namespace {

std::string Fixed(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Conditions are joined in a fixed order, with the lead word before the first only. A step without
// end conditions gives an empty string, which LineText tests to leave out the gap as well.
std::string UntilText(const ctl::EndConditions& until) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "至 " : ", ") + part; };
    if (until.voltageBelow) add("< " + Fixed(*until.voltageBelow, 1) + " V");
    if (until.voltageAbove) add("> " + Fixed(*until.voltageAbove, 1) + " V");
    if (until.currentBelow) add("< " + Fixed(*until.currentBelow, 2) + " A");
    if (until.ampHours) add(Fixed(*until.ampHours, 3) + " Ah");
    if (until.wattHours) add(Fixed(*until.wattHours, 2) + " Wh");
    if (until.seconds) add(ClockText(*until.seconds));
    if (until.temperatureAbove) add("> " + Fixed(*until.temperatureAbove, 0) + " °C");
    return text;
}

std::string LineText(const ctl::Step& step) {
    std::string text = "#" + std::to_string(step.index) + "  ";
    if (const auto* loop = std::get_if<ctl::RepeatStep>(&step.what)) {
        text += loop->times ? "重复 " + std::to_string(*loop->times) + " 次" : "重复";
    } else if (std::holds_alternative<ctl::RestStep>(step.what)) {
        text += "静置";
    } else {
        text += ctl::StepText(step);
    }
    // A pulse's two durations are not among its end conditions, so they are added here.
    if (const auto* pulse = std::get_if<ctl::PulseStep>(&step.what)) {
        text += "  (" + Fixed(pulse->t1, 1) + " s / " + Fixed(pulse->t2, 1) + " s)";
    }
    const std::string until = UntilText(step.until);
    if (!until.empty()) text += "  " + until;
    return text;
}

// A loop's own line comes before its body, and the body goes one level deeper: a loop numbered 2
// at depth 0 puts its steps at depth 1 right below it.
void AddLines(const std::vector<ctl::Step>& steps, int depth, std::vector<StepLine>& lines) {
    for (const ctl::Step& step : steps) {
        lines.push_back({step.index, depth, LineText(step)});
        if (const auto* loop = std::get_if<ctl::RepeatStep>(&step.what)) {
            AddLines(loop->body, depth + 1, lines);
        }
    }
}

// The result points into the given steps, so it holds only as long as the program it was found in
// lives unchanged.
const ctl::Step* Find(const std::vector<ctl::Step>& steps, int index) {
    for (const ctl::Step& step : steps) {
        if (step.index == index) return &step;
        if (const auto* loop = std::get_if<ctl::RepeatStep>(&step.what)) {
            if (const ctl::Step* found = Find(loop->body, index)) return found;
        }
    }
    return nullptr;
}

double PulseSeconds(const ctl::Step& step) {
    const auto* pulse = std::get_if<ctl::PulseStep>(&step.what);
    return pulse ? pulse->t1 + pulse->t2 : 0;
}

}  // namespace

std::vector<StepLine> StepLines(const ctl::Program& program) {
    std::vector<StepLine> lines;
    AddLines(program.steps, 0, lines);
    return lines;
}

const ctl::Step* FindStep(const ctl::Program& program, int index) {
    return Find(program.steps, index);
}

// Each end condition that can be measured gives a share, and the largest wins: 600 s of 3600 s is
// 0.17 and 2 Ah of 4 Ah is 0.5, so the step stands at 0.5. Ends by current, energy, temperature or
// rising voltage give no share.
std::optional<double> StepProgress(const StepState& s) {
    if (s.step == nullptr) return std::nullopt;
    const ctl::EndConditions& until = s.step->until;
    std::optional<double> best;
    const auto take = [&](double part) {
        part = std::clamp(part, 0.0, 1.0);
        best = best ? std::max(*best, part) : part;
    };
    const double elapsed = s.seconds - s.startSeconds;
    if (until.seconds && *until.seconds > 0) take(elapsed / *until.seconds);
    if (const double pulse = PulseSeconds(*s.step); pulse > 0) take(elapsed / pulse);
    if (until.ampHours && *until.ampHours > 0) take((s.ampHours - s.startAmpHours) / *until.ampHours);
    // The start must lie above the limit, or the divisor would be zero or negative. From 12.6 V
    // towards 10.5 V, a reading of 12.0 V gives 0.6 / 2.1, about 0.29.
    if (until.voltageBelow && s.startVolts && s.volts && *s.startVolts > *until.voltageBelow) {
        take((*s.startVolts - *s.volts) / (*s.startVolts - *until.voltageBelow));
    }
    return best;
}

// The shortest estimate wins, as the step ends by whichever condition comes first. An end already
// passed counts as 0 seconds, not as a negative time.
std::optional<double> StepSecondsLeft(const StepState& s, const std::optional<double>& ratedAh,
                                      double programAmpHours) {
    if (s.step == nullptr) return std::nullopt;
    const ctl::EndConditions& until = s.step->until;
    std::optional<double> left;
    const auto take = [&](double seconds) {
        seconds = std::max(0.0, seconds);
        left = left ? std::min(*left, seconds) : seconds;
    };
    const double elapsed = s.seconds - s.startSeconds;
    if (until.seconds) take(*until.seconds - elapsed);
    if (const double pulse = PulseSeconds(*s.step); pulse > 0) take(pulse - elapsed);
    // At the rate the step has drawn so far, by the load's own count.
    const double drawn = s.ampHours - s.startAmpHours;
    // The rate is in Ah per second: 1 Ah drawn in 900 s leaves 1800 s to an end at 3 Ah. Before
    // time has passed it is 0, and the test against 1e-9 below keeps a resting step from dividing
    // by almost nothing.
    const double rate = elapsed > 0 ? drawn / elapsed : 0;
    if (rate > 1e-9 && until.ampHours) take((*until.ampHours - drawn) / rate);
    // To a voltage: the charge the rated capacity leaves.
    if (rate > 1e-9 && until.voltageBelow && ratedAh) take((*ratedAh - programAmpHours) / rate);
    return left;
}

// The cutoff line is there for every program; the others appear only when their limit is set. A
// missing reading is said in words and its margin left out.
std::vector<std::string> GuardLines(const ctl::GuardLimits& limits, const GuardReading& now) {
    std::vector<std::string> lines;
    const auto reading = [](const std::optional<double>& v, int decimals, const char* unit) {
        return v ? Fixed(*v, decimals) + " " + unit : std::string("无读数");
    };
    std::string cutoff = "截止电压 " + Fixed(limits.cutoffVolts, 1) + " V: 现 " +
                         reading(now.volts, 1, "V");
    if (now.volts) cutoff += ", 余 " + Fixed(*now.volts - limits.cutoffVolts, 1) + " V";
    lines.push_back(cutoff);
    if (limits.maxTemperature) {
        std::string t = "最高温度 " + Fixed(*limits.maxTemperature, 0) + " °C: 现 " +
                        reading(now.hottest, 0, "°C");
        if (now.hottest) t += ", 余 " + Fixed(*limits.maxTemperature - *now.hottest, 0) + " °C";
        lines.push_back(t);
    }
    if (limits.maxSeconds) {
        lines.push_back("最长时间 " + ClockText(*limits.maxSeconds) + ": 已用 " +
                        ClockText(now.seconds) + ", 余 " +
                        ClockText(std::max(0.0, *limits.maxSeconds - now.seconds)));
    }
    if (limits.maxAmpHours) {
        lines.push_back("最大电量 " + Fixed(*limits.maxAmpHours, 3) + " Ah: 已放 " +
                        Fixed(now.ampHours, 3) + " Ah");
    }
    if (limits.maxWattHours) {
        lines.push_back("最大能量 " + Fixed(*limits.maxWattHours, 2) + " Wh: 已放 " +
                        Fixed(now.wattHours, 2) + " Wh");
    }
    return lines;
}

std::string ClockText(double seconds) {
    // Rounding comes before the split, so 59.6 s becomes 0:01:00 and never shows 60 seconds. Hours
    // are not wrapped into days.
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

}  // namespace pelmora
