/*
 * Checks a program's text in three passes and stops at the first fault: the program file's own
 * reading, the step intervals against kConsoleReadingSeconds, then the pass limits. A CtlFailure
 * from the ctl calls becomes a ProgramFault here, with FaultOf or PassTableLine finding the line
 * to show.
 */
#include "testwindow/ConsoleProgramCheck.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "archive/PassLimits.h"
#include "master/ExitStatus.h"
#include "programs/ProgramFile.h"

namespace pelmora {
namespace {

std::string SecondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", s);
    return text;
}

// "NAME:LINE:COLUMN: what" as the program file's check words it.
ProgramFault FaultOf(const std::string& message, const std::string& name) {
    const std::string prefix = name + ":";
    if (message.rfind(prefix, 0) != 0) return {0, message};
    int line = 0;
    int column = 0;
    int used = 0;
    if (std::sscanf(message.c_str() + prefix.size(), "%d:%d: %n", &line, &column, &used) < 2 ||
        used == 0) {
        return {0, message};
    }
    return {line, message.substr(prefix.size() + static_cast<std::size_t>(used))};
}

std::optional<ProgramFault> TooFast(const std::vector<ctl::Step>& steps) {
    for (const ctl::Step& step : steps) {
        // The slack lets an interval of 1.2 through despite floating-point rounding; 1.1 is
        // refused.
        if (step.intervalSeconds + 1e-9 < kConsoleReadingSeconds) {
            return ProgramFault{step.place.line,
                                "interval " + SecondsText(step.intervalSeconds) +
                                    " s: 控制台每 " + SecondsText(kConsoleReadingSeconds) +
                                    " s 才有一次读数, 间隔至少 " +
                                    SecondsText(kConsoleReadingSeconds) + " s"};
        }
        // Repeats may nest, so their bodies are searched in turn, and the first fault in program
        // order is returned.
        if (const auto* loop = std::get_if<ctl::RepeatStep>(&step.what)) {
            if (auto fault = TooFast(loop->body)) return fault;
        }
    }
    return std::nullopt;
}

// The line of the [pass] table, where its limits' faults are shown; 0 when none is found.
int PassTableLine(const std::string& text) {
    int line = 1;
    for (std::size_t at = 0; at < text.size(); ++line) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::size_t first = text.find_first_not_of(" \t", at);
        // On a blank line first stops at the newline, which is end, so nothing matches.
        if (first < end && text.compare(first, 6, "[pass]") == 0) return line;
        at = end + 1;
    }
    return 0;
}

}  // namespace

std::variant<ctl::Program, ProgramFault> CheckConsoleProgram(const std::string& text,
                                                             const std::string& name) {
    ctl::Program program;
    try {
        program = ctl::ProgramFromText(text, name);
    } catch (const ctl::CtlFailure& failure) {
        return FaultOf(failure.what(), name);
    }
    if (auto fault = TooFast(program.steps)) return *fault;
    try {
        (void)ctl::PassLimitsOf(text);
    } catch (const ctl::CtlFailure& failure) {
        return ProgramFault{PassTableLine(text), failure.what()};
    }
    return program;
}

}  // namespace pelmora
