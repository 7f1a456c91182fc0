#pragma once

// The three tests a person fills in rather than writes: each is a table of the numbers it asks
// for and a writer that turns them into the TOML of a program, the same language as
// pelmora-ctl run reads, shown and editable before it runs. The rated capacity is the cell's,
// not a template's.

#include <map>
#include <string>
#include <vector>

namespace pelmora {

// A number a person fills in: how the form shows it and the key its writer takes it by.
struct TemplateField {
    std::string key;
    std::string label;
    std::string unit;
    double low = 0;
    double high = 0;
    double step = 1;
    int decimals = 0;
    double initial = 0;
    std::string tip;
    // A current, which may be given instead as a C-rate of the cell's rated capacity.
    bool cRateToo = false;
};

// A C-rate's range in the form: from C/1000 to what no cell the load can draw would need.
inline constexpr double kLowestCRate = 0.001;
inline constexpr double kHighestCRate = 50;
inline constexpr int kCRateDecimals = 3;

struct TemplateValue {
    TemplateValue(double n = 0, bool rate = false) : number(n), cRate(rate) {}
    bool operator==(const TemplateValue&) const = default;
    double number;
    bool cRate;  // number is so many times the rated capacity per hour, not amperes
};

using TemplateValues = std::map<std::string, TemplateValue, std::less<>>;

struct TestTemplate {
    std::string name;
    std::vector<TemplateField> fields;
    std::string (*write)(const TemplateValues& values, double ratedAh);
};

// 容量测试, 内阻测试, 脉冲测试, in the order the window offers them.
const std::vector<TestTemplate>& TestTemplates();
const TestTemplate& CapacityTemplate();
const TestTemplate& ResistanceTemplate();
const TestTemplate& PulseTemplate();

// Each field at its default, then the changes given.
[[nodiscard]] TemplateValues DefaultValues(const TestTemplate& t, const TemplateValues& changes = {});
[[nodiscard]] std::string ProgramText(const TestTemplate& t, const TemplateValues& values,
                                      double ratedAh);

}  // namespace pelmora
