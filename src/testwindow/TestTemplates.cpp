#include "testwindow/TestTemplates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "testwindow/ConsoleProgramCheck.h"

namespace pelmora {
namespace {

// A number as the file takes it: no more decimals than the load's register has.
std::string Number(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string Amps(double a) { return Number(a, 2); }
std::string Volts(double v) { return Number(v, 1); }
std::string Seconds(double s) { return Number(s, 1); }

// The guard stands half a volt below the step's own end, so the test ends by its step.
std::string Head(const std::string& comment, double ratedAh, double cutoffVolts,
                 int cutoffSamples = 3) {
    return comment + "interval = " + Seconds(kConsoleReadingSeconds) +
           "\n\n[guards]\ncutoff = " + Volts(std::max(0.0, cutoffVolts - 0.5)) +
           "\ncutoff_samples = " + std::to_string(cutoffSamples) +
           "\nmax_temperature = 55\n\n[battery]\ncapacity = " +
           Number(ratedAh, 3) + "\n";
}

std::string Rest(double seconds, const std::string& indent = "", const std::string& table = "[[step]]") {
    return "\n" + indent + table + "\n" + indent + "rest = " + Seconds(seconds) + "\n";
}

}  // namespace

std::string ProgramText(const CapacityTemplate& t) {
    std::string text = Head("# 容量测试: " + Number(t.ratedAh, 3) + " Ah, " + Amps(t.amps) +
                                " A 放电至 " + Volts(t.cutoffVolts) + " V\n",
                            t.ratedAh, t.cutoffVolts, std::max(1, t.cutoffSamples));
    if (t.restBeforeSeconds > 0) text += Rest(t.restBeforeSeconds);
    text += "\n[[step]]\ncc = " + Amps(t.amps) + "\nuntil = { voltage_below = " +
            Volts(t.cutoffVolts) + " }\n";
    if (t.restAfterSeconds > 0) text += Rest(t.restAfterSeconds);
    return text;
}

std::string ProgramText(const ResistanceTemplate& t) {
    const int points = std::max(1, t.points);
    std::string text = Head("# 内阻测试: 两电流法 " + Amps(t.i1Amps) + " A " + Seconds(t.t1Seconds) +
                                " s / " + Amps(t.i2Amps) + " A " + Seconds(t.t2Seconds) + " s, " +
                                std::to_string(points) + " 个荷电状态\n",
                            t.ratedAh, t.cutoffVolts);
    const std::string pulse = "ir = { i1 = " + Amps(t.i1Amps) + ", i2 = " + Amps(t.i2Amps) +
                              ", t1 = " + Seconds(t.t1Seconds) + ", t2 = " + Seconds(t.t2Seconds) +
                              " }\n";
    text += "\n[[step]]\n" + pulse;
    if (points > 1) {
        text += "\n[[step]]\nrepeat = " + std::to_string(points - 1) +
                "\n  [[step.step]]\n  cc = " + Amps(t.i1Amps) + "\n  until = { charge = " +
                Number(t.ratedAh / points, 3) + ", voltage_below = " + Volts(t.cutoffVolts) +
                " }\n";
        if (t.restSeconds > 0) text += Rest(t.restSeconds, "  ", "[[step.step]]");
        text += "  [[step.step]]\n  " + pulse;
    }
    return text;
}

std::string ProgramText(const PulseTemplate& t) {
    const int levels = std::max(1, t.levels);
    std::string text = Head("# 脉冲测试: 每 1/" + std::to_string(levels) + " 电量一次 " +
                                Amps(t.pulseAmps) + " A " + Seconds(t.pulseSeconds) + " s 脉冲\n",
                            t.ratedAh, t.cutoffVolts);
    text += "\n[[step]]\nrepeat = " + std::to_string(levels) +
            "\n  [[step.step]]\n  ir = { i1 = " + Amps(t.baseAmps) + ", i2 = " +
            Amps(t.pulseAmps) + ", t1 = " + Seconds(t.pulseSeconds) + ", t2 = " +
            Seconds(t.pulseSeconds) + " }\n";
    text += Rest(t.restSeconds, "  ", "[[step.step]]");
    text += "  [[step.step]]\n  cc = " + Amps(t.baseAmps) + "\n  until = { charge = " +
            Number(t.ratedAh / levels, 3) + ", voltage_below = " + Volts(t.cutoffVolts) + " }\n";
    text += Rest(t.restSeconds, "  ", "[[step.step]]");
    return text;
}

}  // namespace pelmora
