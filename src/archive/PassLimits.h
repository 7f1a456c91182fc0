#pragma once

// The limits a program may state for its report, [pass] in its file, and whether a run met
// them:
//   [pass]
//   capacity_at_least = "95 %"      (of the rated capacity) or "1.9 Ah"
//   energy_at_least = "20 Wh"
//   resistance_at_most = "50 mOhm"  (or "0.05 Ohm"), every resistance measured

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct PassLimit {
    std::string key;    // "capacity_at_least"
    std::string given;  // "95 %"
    double value = 0;   // in Ah, Wh or ohms; a percentage as given
    bool percent = false;
};

// The [pass] table of a program's text, none when it has none. Throws CtlFailure(Usage),
// naming the key, for an unknown key or a value that is not a number and its unit.
std::vector<PassLimit> PassLimitsOf(const std::string& programText);

struct RunFigures {
    double ampHours = 0;
    double wattHours = 0;
    std::optional<double> ratedAmpHours;
    std::vector<double> resistances;
};

struct PassResult {
    PassLimit limit;
    bool passed = false;
    std::string found;  // "1.912 Ah (95.6 % of 2.000 Ah)"
};

std::vector<PassResult> CheckPass(const std::vector<PassLimit>& limits, const RunFigures& run);

// A run passes when it ended and met every limit; without limits it has no verdict.
struct PassVerdict {
    std::vector<PassResult> results;
    bool passed = false;
};

[[nodiscard]] PassVerdict VerdictOf(const std::vector<PassLimit>& limits, const RunFigures& run,
                                    bool ended);
// One line a limit, "PASS  capacity_at_least = \"95 %\": 1.912 Ah (...)", then "the run
// passes" or "the run fails"; none without limits.
std::vector<std::string> VerdictLines(const PassVerdict& verdict);

}  // namespace pelmora::ctl
