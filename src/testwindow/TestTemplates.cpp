/*
 * Holds the built-in test templates and writes each as the text of a program file. A template
 * joins a list of fields with a writer function; the field keys are the only link between them, so
 * the keys in the table and in the writers must agree. DefaultValues fills a value for each field,
 * and ProgramText passes the values and rated capacity to the writer. The writers share Head for
 * the settings and guards, then add their own steps.
 */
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
    // Zeros are cut only after a decimal point: 10.50 becomes 10.5 and 4.00 becomes 4, while a 100
    // written without decimals keeps its zeros.
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

std::string Volts(double v) { return Number(v, 1); }
std::string Seconds(double s) { return Number(s, 1); }

std::string RateText(const TemplateValue& current) {
    return Number(current.number, kCRateDecimals) + "C";
}

// A current as a program takes it: amperes, or the C-rate the program works out from the
// capacity its [battery] table gives.
std::string Amps(const TemplateValue& current) {
    // A C-rate is text to the file and needs quotes, "0.2C" for example; amperes stay a bare
    // number.
    return current.cRate ? "\"" + RateText(current) + "\"" : Number(current.number, 2);
}

// A current as its comment says it.
std::string Told(const TemplateValue& current) {
    return current.cRate ? RateText(current) : Number(current.number, 2) + " A";
}

// A missing key throws std::out_of_range, so a mismatch between fields and writer does not pass as
// zero.
double At(const TemplateValues& v, const char* key) {
    return v.at(key).number;
}

int Count(const TemplateValues& v, const char* key) {
    // Rounds to a whole number of at least 1, which also lets the writers divide the capacity by
    // it: 0.4 gives 1, not 0.
    return std::max(1, static_cast<int>(std::lround(At(v, key))));
}

// The guard stands half a volt below the step's own end, so the test ends by its step.
std::string Head(const std::string& comment, double ratedAh, double cutoffVolts,
                 int cutoffSamples = 3) {
    // The comment must end with a line break, or the interval would become part of it. The
    // interval must stand before the first table header to be a top-level key. A step end of 10.5
    // V gives a guard of 10 V, and ends below 0.5 V give 0.
    return comment + "interval = " + Seconds(kConsoleReadingSeconds) +
           "\n\n[guards]\ncutoff = " + Volts(std::max(0.0, cutoffVolts - 0.5)) +
           "\ncutoff_samples = " + std::to_string(cutoffSamples) +
           "\nmax_load_temperature = 55\n\n[battery]\ncapacity = " +
           Number(ratedAh, 3) + "\n";
}

// The defaults write a top-level step; inside a loop the caller passes the indent and the nested
// table name.
std::string Rest(double seconds, const std::string& indent = "", const std::string& table = "[[step]]") {
    return "\n" + indent + table + "\n" + indent + "rest = " + Seconds(seconds) + "\n";
}

std::string Capacity(const TemplateValues& v, double ratedAh) {
    const TemplateValue& amps = v.at("amps");
    const double cutoff = At(v, "cutoff");
    std::string text = Head("# 容量测试: " + Number(ratedAh, 3) + " Ah, " + Told(amps) +
                                " 放电至 " + Volts(cutoff) + " V\n",
                            ratedAh, cutoff, Count(v, "cutoff_samples"));
    // A rest of 0 s leaves the step out altogether instead of writing an empty one.
    if (At(v, "rest_before") > 0) text += Rest(At(v, "rest_before"));
    text += "\n[[step]]\ncc = " + Amps(amps) + "\nuntil = { voltage_below = " + Volts(cutoff) +
            " }\n";
    if (At(v, "rest_after") > 0) text += Rest(At(v, "rest_after"));
    return text;
}

// The DC resistance by two currents (i1 for t1, then i2 for t2) at states of charge from full
// down, the charge between them drawn at i1.
std::string Resistance(const TemplateValues& v, double ratedAh) {
    const int points = Count(v, "points");
    const double cutoff = At(v, "cutoff");
    std::string text = Head("# 内阻测试: 两电流法 " + Told(v.at("i1")) + " " +
                                Seconds(At(v, "t1")) + " s / " + Told(v.at("i2")) + " " +
                                Seconds(At(v, "t2")) + " s, " + std::to_string(points) +
                                " 个荷电状态\n",
                            ratedAh, cutoff);
    const std::string pulse = "ir = { i1 = " + Amps(v.at("i1")) + ", i2 = " + Amps(v.at("i2")) +
                              ", t1 = " + Seconds(At(v, "t1")) + ", t2 = " + Seconds(At(v, "t2")) +
                              " }\n";
    // The first pulse is taken at full charge, outside the loop, so the loop runs one time fewer
    // than there are points. With 20 Ah and 5 points it draws 4 Ah four times, measuring at 100,
    // 80, 60, 40 and 20 %.
    text += "\n[[step]]\n" + pulse;
    // A single point needs no loop, and a repeat of 0 is never written.
    if (points > 1) {
        // The voltage end stands beside the charge, so a cell weaker than its rating ends the draw
        // at the cutoff.
        text += "\n[[step]]\nrepeat = " + std::to_string(points - 1) +
                "\n  [[step.step]]\n  cc = " + Amps(v.at("i1")) + "\n  until = { charge = " +
                Number(ratedAh / points, 3) + ", voltage_below = " + Volts(cutoff) + " }\n";
        // The rest falls between the draw and the pulse, letting the cell settle before it is
        // measured.
        if (At(v, "rest") > 0) text += Rest(At(v, "rest"), "  ", "[[step.step]]");
        text += "  [[step.step]]\n  " + pulse;
    }
    return text;
}

// Pulses at each share of the charge: a pulse, a rest, a share drawn, a rest.
std::string Pulse(const TemplateValues& v, double ratedAh) {
    const int levels = Count(v, "levels");
    const double cutoff = At(v, "cutoff");
    std::string text = Head("# 脉冲测试: 每 1/" + std::to_string(levels) + " 电量一次 " +
                                Told(v.at("pulse")) + " " + Seconds(At(v, "seconds")) +
                                " s 脉冲\n",
                            ratedAh, cutoff);
    // Both currents are held for the same time, as this template has one duration field for the
    // two. With 20 Ah and 10 levels, each pass pulses first and then draws 2 Ah, so the first
    // pulse meets a full cell.
    text += "\n[[step]]\nrepeat = " + std::to_string(levels) + "\n  [[step.step]]\n  ir = { i1 = " +
            Amps(v.at("base")) + ", i2 = " + Amps(v.at("pulse")) + ", t1 = " +
            Seconds(At(v, "seconds")) + ", t2 = " + Seconds(At(v, "seconds")) + " }\n";
    // The same rest text follows both the pulse and the draw; it is empty when the rest is 0 s.
    const std::string rest = At(v, "rest") > 0 ? Rest(At(v, "rest"), "  ", "[[step.step]]") : "";
    text += rest + "  [[step.step]]\n  cc = " + Amps(v.at("base")) + "\n  until = { charge = " +
            Number(ratedAh / levels, 3) + ", voltage_below = " + Volts(cutoff) + " }\n" + rest;
    return text;
}

// The closing true marks the field as one that may be given as a C-rate; the other field helpers
// leave it out.
TemplateField Current(std::string key, std::string label, double initial) {
    return {std::move(key), std::move(label), " A", 0.01, 50, 0.1, 2, initial, {}, true};
}

TemplateField Cutoff() {
    return {"cutoff", "截止电压", " V", 0.1, 60, 0.1, 1, 10.5, {}};
}

// The upper limit of 86400 s is one day. A low of 0 lets a rest be switched off, while the pulse
// times start at the console's reading interval.
TemplateField Duration(std::string key, std::string label, double low, double initial,
                       int decimals = 0) {
    return {std::move(key), std::move(label), " s", low, 86400, 1, decimals, initial, {}};
}

TemplateField Whole(std::string key, std::string label, double high, double initial,
                    std::string tip = {}) {
    return {std::move(key), std::move(label), {}, 1, high, 1, 0, initial, std::move(tip)};
}

}  // namespace

const std::vector<TestTemplate>& TestTemplates() {
    // Built once, at the first call, and kept until the program ends, so references to a template
    // stay valid. The order matters: the three functions below pick their template by position.
    static const std::vector<TestTemplate> templates = {
        {"容量测试",
         {Current("amps", "放电电流", 4), Cutoff(), Duration("rest_before", "放电前静置", 0, 0),
          Duration("rest_after", "放电后静置", 0, 0),
          Whole("cutoff_samples", "确认读数", 100, 3, "连续几次读数低于截止电压才结束放电")},
         Capacity},
        {"内阻测试",
         {Current("i1", "小电流 I1", 4), Duration("t1", "I1 时间 t1", kConsoleReadingSeconds, 10, 1),
          Current("i2", "大电流 I2", 20),
          Duration("t2", "I2 时间 t2", kConsoleReadingSeconds, 2.4, 1),
          Whole("points", "荷电状态点数", 20, 5), Duration("rest", "每点前静置", 0, 60), Cutoff()},
         Resistance},
        {"脉冲测试",
         {Current("base", "基础电流", 4), Current("pulse", "脉冲电流", 20),
          Duration("seconds", "脉冲时间", kConsoleReadingSeconds, 10, 1),
          Whole("levels", "电量段数", 20, 10), Duration("rest", "静置时间", 0, 40), Cutoff()},
         Pulse},
    };
    return templates;
}

const TestTemplate& CapacityTemplate() { return TestTemplates()[0]; }
const TestTemplate& ResistanceTemplate() { return TestTemplates()[1]; }
const TestTemplate& PulseTemplate() { return TestTemplates()[2]; }

TemplateValues DefaultValues(const TestTemplate& t, const TemplateValues& changes) {
    TemplateValues values;
    // Each field starts from its initial value, so a writer finds the keys of its own table.
    for (const TemplateField& field : t.fields) values[field.key] = TemplateValue(field.initial);
    // A change replaces the whole value, its unit included. A key that the template does not have
    // throws instead of being added.
    for (const auto& [key, value] : changes) values.at(key) = value;
    return values;
}

std::string ProgramText(const TestTemplate& t, const TemplateValues& values, double ratedAh) {
    return t.write(values, ratedAh);
}

}  // namespace pelmora
