/*
 * Reads the limits in a program's [pass] table and judges a run's figures against them.
 * PassLimitsOf parses the text and has LimitOf turn each entry into a number in Ah, Wh, ohms or
 * percent; VerdictOf runs CheckPass over these and joins the results with whether the run ended;
 * VerdictLines puts the verdict into words. The key names tie the stages together: CheckPass
 * chooses its comparison by the keys that kKeys admits.
 */
#include "archive/PassLimits.h"

#include <toml++/toml.h>

#include <algorithm>
#include <sstream>

#include "master/ExitStatus.h"
#include "records/NumberText.h"

namespace pelmora::ctl {

namespace {

struct UnitOf {
    const char* key;
    std::vector<std::pair<std::string, double>> units;  // the unit and its factor
};

// The factor leads to the unit CheckPass compares in: "50 mOhm" becomes 0.05 ohms and "1900 mAh"
// becomes 1.9 Ah, while "95 %" stays 95. A new key needs a branch in CheckPass as well, or it
// would be judged as a resistance.
const UnitOf kKeys[] = {
    {"capacity_at_least", {{"%", 1}, {"Ah", 1}, {"mAh", 1e-3}}},
    {"energy_at_least", {{"Wh", 1}}},
    {"resistance_at_most", {{"mOhm", 1e-3}, {"Ohm", 1}}},
};

// Being noreturn lets LimitOf end in a call to it without a return value, and lets callers rely on
// their check afterwards.
[[noreturn]] void Refuse(const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "[pass] " + why);
}

PassLimit LimitOf(const std::string& key, const std::string& text) {
    const auto known = std::find_if(std::begin(kKeys), std::end(kKeys),
                                    [&](const UnitOf& u) { return key == u.key; });
    if (known == std::end(kKeys)) {
        Refuse("unknown key '" + key +
               "' (known: capacity_at_least, energy_at_least, resistance_at_most)");
    }
    std::istringstream in(text);
    double number = 0;
    std::string unit, rest;
    // Takes a number, one word for the unit and nothing more: "95" lacks the unit, and "95 % min"
    // has a word left over.
    if (!(in >> number) || !(in >> unit) || (in >> rest) || !(number > 0)) {
        Refuse(key + " = \"" + text + "\": a number above 0 and its unit");
    }
    for (const auto& [name, factor] : known->units) {
        if (unit == name) return {key, text, number * factor, name == "%"};
    }
    Refuse(key + " = \"" + text + "\": the unit is not one of this key's");
}

std::string CapacityFound(const RunFigures& run) {
    std::string text = FixedText(run.ampHours, 3) + " Ah";
    if (run.ratedAmpHours) {
        text += " (" + FixedText(100 * run.ampHours / *run.ratedAmpHours, 1) + " % of " +
                FixedText(*run.ratedAmpHours, 3) + " Ah)";
    }
    return text;
}

}  // namespace

std::vector<PassLimit> PassLimitsOf(const std::string& programText) {
    toml::table root;
    try {
        root = toml::parse(programText);
    } catch (const toml::parse_error&) {
        return {};  // the program's own reader has told what is wrong with it
    }
    const toml::node* pass = root.get("pass");
    if (pass == nullptr) return {};
    const toml::table* table = pass->as_table();
    if (table == nullptr) Refuse("must be a table");
    std::vector<PassLimit> limits;
    // The table iterates sorted by key, so the limits and the report's lines come in that order,
    // not in the order of the file.
    for (const auto& [key, value] : *table) {
        const auto text = value.value<std::string>();
        // A bare 95 is a TOML integer, not a text, and is refused here.
        if (!text) Refuse(std::string(key.str()) + " takes a text: \"95 %\"");
        limits.push_back(LimitOf(std::string(key.str()), *text));
    }
    return limits;
}

std::vector<PassResult> CheckPass(const std::vector<PassLimit>& limits, const RunFigures& run) {
    std::vector<PassResult> results;
    for (const PassLimit& limit : limits) {
        // A result starts as failed, so a limit whose figure is missing fails: a percentage
        // without a rated capacity, or a resistance limit without a measurement.
        PassResult result{limit, false, ""};
        if (limit.key == "capacity_at_least") {
            result.found = CapacityFound(run);
            if (!limit.percent) {
                result.passed = run.ampHours >= limit.value;
            } else if (run.ratedAmpHours) {
                // The unrounded figure is compared: 94.96 % fails a limit of 95 %, however the
                // text beside it is rounded.
                result.passed = 100 * run.ampHours / *run.ratedAmpHours >= limit.value;
            } else {
                result.found += ", no rated capacity to take a percentage of";
            }
        } else if (limit.key == "energy_at_least") {
            result.found = FixedText(run.wattHours, 3) + " Wh";
            result.passed = run.wattHours >= limit.value;
        } else {
            // The highest resistance decides, since if it is within the limit the others are too.
            const auto highest = std::max_element(run.resistances.begin(), run.resistances.end());
            if (highest == run.resistances.end()) {
                result.found = "no resistance measured";
            } else {
                result.found = "highest " + FixedText(*highest * 1000, 1) + " mOhm";
                result.passed = *highest <= limit.value;
            }
        }
        results.push_back(result);
    }
    return results;
}

PassVerdict VerdictOf(const std::vector<PassLimit>& limits, const RunFigures& run, bool ended) {
    // The verdict starts from ended, so a run that did not end fails even with every limit met.
    // Without limits passed just repeats ended, and VerdictLines says nothing.
    PassVerdict verdict{CheckPass(limits, run), ended};
    for (const PassResult& r : verdict.results) verdict.passed = verdict.passed && r.passed;
    return verdict;
}

std::vector<std::string> VerdictLines(const PassVerdict& verdict) {
    std::vector<std::string> lines;
    if (verdict.results.empty()) return lines;
    for (const PassResult& r : verdict.results) {
        lines.push_back(std::string(r.passed ? "PASS  " : "FAIL  ") + r.limit.key + " = \"" +
                        r.limit.given + "\": " + r.found);
    }
    lines.push_back(verdict.passed ? "the run passes" : "the run fails");
    return lines;
}

}  // namespace pelmora::ctl
