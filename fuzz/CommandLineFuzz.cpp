// What a user or a script hands pelmora-ctl before anything is opened: the words of the
// command line and the values of its options, a calibration file's text and an MQTT URL. Any
// of them is refused with a usage failure or taken, and what is taken holds its properties.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "ctl/CommandLine.h"
#include "ctl/Help.h"
#include "ctl/OptionValues.h"
#include "ctl/UnitList.h"
#include "master/ExitStatus.h"
#include "master/SetValues.h"
#include "mqtt/BrokerUrl.h"
#include "records/CalibrationFile.h"

namespace {

using namespace pelmora::ctl;

// Runs one use of the input; a refusal must be a usage failure, never anything else.
template <typename Use>
void TakenOrRefused(Use use) {
    try {
        use();
    } catch (const CtlFailure& failure) {
        FUZZ_CHECK(failure.status == ExitStatus::Usage);
    }
}

// Every option's value as each kind of value, as the commands read them.
void OptionValues(const Arguments& args, std::string_view option) {
    TakenOrRefused([&] {
        if (const auto seconds = SecondsFrom(args, option, kShortestInterval)) {
            FUZZ_CHECK(*seconds >= kShortestInterval && *seconds <= kLongestSeconds);
            const auto ns = Nanoseconds(*seconds);
            FUZZ_CHECK(std::fabs(static_cast<double>(ns.count()) / 1e9 - *seconds) <=
                       1e-9 * *seconds + 1e-9);
        }
    });
    TakenOrRefused([&] {
        if (const auto whole = WholeFrom(args, option, 1, 1'000'000'000)) {
            FUZZ_CHECK(*whole >= 1 && *whole <= 1'000'000'000);
        }
    });
    TakenOrRefused([&] {
        if (const auto number = NumberFrom(args, option, 0.1, 60)) {
            FUZZ_CHECK(*number >= 0.1 && *number <= 60);
        }
    });
    if (option != "--unit") return;
    TakenOrRefused([&] {
        const int unit = UnitFrom(args);
        FUZZ_CHECK(unit >= kFirstUnit && unit <= kLastUnit);
    });
    TakenOrRefused([&] {
        for (int unit : UnitsFrom(args)) FUZZ_CHECK(unit >= kFirstUnit && unit <= kLastUnit);
    });
}

// A set value taken is within the load's range and its text reads back as the same value.
void SetValueOperands(const Arguments& args) {
    for (const std::string& operand : args.operands) {
        for (const ModeSetValue& m : kModeSetValues) {
            TakenOrRefused([&] {
                const std::uint16_t raw = CheckedSetValue(m.mode, operand);
                FUZZ_CHECK(raw <= MaxRaw(m.mode));
                const std::string text = SetValueText(m.mode, raw);
                FUZZ_CHECK(CheckedSetValue(m.mode, text.substr(0, text.find(' '))) == raw);
            });
        }
    }
}

void CommandLine(const std::string& bytes) {
    std::vector<std::string> words;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\0', start);
        words.push_back(bytes.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const std::vector<std::string_view> views(words.begin(), words.end());
    TakenOrRefused([&] {
        const Invocation invocation = ParseCommandLine(views);
        if (invocation.request == Request::Help) {
            const std::string help = invocation.command != nullptr
                                         ? CommandHelp(*invocation.command)
                                         : ProgramHelp();
            FUZZ_CHECK(help.starts_with("usage: pelmora-ctl "));
        }
        // Only a command that runs reads its options' values (the defaults are set for it).
        if (invocation.request != Request::Run) return;
        for (const OptionDef& o : invocation.command->options) OptionValues(invocation.args, o.name);
        for (const OptionDef& o : PortOptions()) OptionValues(invocation.args, o.name);
        SetValueOperands(invocation.args);
    });
}

// A file taken writes out as a file that reads back the same.
void CalibrationFile(const std::string& text) {
    TakenOrRefused([&] {
        const CalibrationRecord record = ParseCalibrationJson(text, "cal.json");
        const CalibrationRecord again = ParseCalibrationJson(CalibrationJson(record), "cal.json");
        FUZZ_CHECK(again.unit == record.unit && again.raw == record.raw);
    });
}

// A URL taken names a host, a port and a prefix, and its name for messages reads back the same.
void BrokerAddress(const std::string& text, int defaultPort) {
    TakenOrRefused([&] {
        const BrokerUrl url = ParseBrokerUrl(text, defaultPort);
        FUZZ_CHECK(!url.host.empty() && !url.prefix.empty());
        FUZZ_CHECK(url.port >= 1 && url.port <= 65535);
        FUZZ_CHECK(ParseBrokerUrl(BrokerName(url), defaultPort) == url);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int which = input.ConsumeIntegralInRange(0, 2);
    const int defaultPort = input.ConsumeBool() ? kMqttTlsPort : kMqttPort;
    const std::string text = input.ConsumeRemainingBytesAsString();
    switch (which) {
        case 0:
            CommandLine(text);
            break;
        case 1:
            CalibrationFile(text);
            break;
        default:
            BrokerAddress(text, defaultPort);
            break;
    }
    return 0;
}
