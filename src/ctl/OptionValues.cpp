/*
 * Turns the text of command-line options into checked values and ends the command when the text
 * will not do. The number and time readers share one pattern: an option without a value gives
 * nullopt, and text that does not parse or lies outside the limits goes to Refuse, which throws
 * and names the option. The device and unit readers build on WholeFrom, so ports and units get the
 * same messages.
 */
#include "ctl/OptionValues.h"

#include <charconv>
#include <cmath>

#include "master/ExitStatus.h"
#include "records/NumberText.h"
#include "records/WholeFile.h"
#include "link/PortPath.h"

namespace pelmora::ctl {

namespace {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 20;

// A number below 0 is named as such: "not a number" would send the user looking elsewhere.
[[noreturn]] void Refuse(std::string_view option, const std::string& value,
                         const std::string& wanted) {
    // Only this view is shortened; value stays whole, so the message quotes what the user typed.
    std::string_view number = value;
    // A time's unit after it ("-5s") does not make it less negative.
    if (!number.empty() && std::string_view("smh").find(number.back()) != std::string_view::npos) {
        number.remove_suffix(1);
    }
    const auto parsed = PlainNumber(number);
    // "-5s" loses its s, parses as -5 and reads "is negative; give a time from ...". Text that is
    // no number at all reads "is not a time from ...".
    const bool negative = parsed && *parsed < 0;
    throw CtlFailure(ExitStatus::Usage, std::string(option) + ": '" + value + "' is " +
                                            (negative ? "negative; give " : "not ") + wanted);
}

std::string LongestText() {
    return ShortText(kLongestSeconds / (24 * 3600)) + " days";
}

}  // namespace

std::string DeviceFrom(const Arguments& args) {
    // Without this check --port would win silently when both are given.
    AtMostOneOf(args, {"--port", "--device"});
    if (const auto port = WholeFrom(args, "--port", kFirstPort, kLastPort)) {
        return DevicePathForPort(static_cast<int>(*port)).toStdString();
    }
    if (const auto device = args.Value("--device")) {
        if (device->empty()) Refuse("--device", *device, "a path");
        return *device;
    }
    throw CtlFailure(ExitStatus::Usage, "which load? give --port N or --device PATH");
}

// Returns on --port without looking at --device, so a caller that must reject the pair calls
// DeviceFrom first.
std::string DeviceNameFrom(const Arguments& args) {
    if (const auto port = WholeFrom(args, "--port", kFirstPort, kLastPort)) {
        return NameOfPort(static_cast<int>(*port)).toStdString();
    }
    return DeviceFrom(args);
}

int UnitFrom(const Arguments& args) {
    if (const auto text = args.Value("--unit"); text && text->find(',') != std::string::npos) {
        throw CtlFailure(ExitStatus::Usage, "--unit: '" + *text +
                                                "' is a list of units, which is for watch; "
                                                "give one unit");
    }
    // The dereference relies on --unit having a value here, since WholeFrom gives nullopt for an
    // option without one.
    return static_cast<int>(*WholeFrom(args, "--unit", kFirstUnit, kLastUnit));
}

std::optional<double> SecondsFrom(const Arguments& args, std::string_view option, double least) {
    const auto text = args.Value(option);
    if (!text) return std::nullopt;
    const auto seconds = ParseDuration(*text);
    if (!seconds || *seconds < least || *seconds > kLongestSeconds) {
        Refuse(option, *text, "a time from " + ShortText(least) + " s to " + LongestText());
    }
    return seconds;
}

std::chrono::nanoseconds Nanoseconds(double seconds) {
    // The cast cuts towards zero, so the added half rounds to the nearest nanosecond for times of
    // zero and above: 0.2 s gives 200000000. The longest time allowed, 2592000 s, is about 2.6e15
    // ns and fits well within 64 bits.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9 + 0.5));
}

std::optional<long> WholeFrom(const Arguments& args, std::string_view option, long least,
                              long most) {
    const auto text = args.Value(option);
    if (!text) return std::nullopt;
    long value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character it cannot use, so "12x" parses as 12 and only the
    // comparison of end refuses it. A number too large for long is refused through ec.
    if (ec != std::errc() || end != text->data() + text->size() || value < least || value > most) {
        Refuse(option, *text,
               "a whole number from " + std::to_string(least) + " to " + std::to_string(most));
    }
    return value;
}

std::optional<double> NumberFrom(const Arguments& args, std::string_view option, double least,
                                 double most) {
    const auto text = args.Value(option);
    if (!text) return std::nullopt;
    const auto value = PlainNumber(*text);
    if (!value || *value < least || *value > most) {
        Refuse(option, *text, "a number from " + ShortText(least) + " to " + ShortText(most));
    }
    return value;
}

void AtMostOneOf(const Arguments& args, std::initializer_list<std::string_view> options) {
    std::string given;
    int count = 0;
    for (std::string_view o : options) {
        if (!args.Has(o)) continue;
        // The count rises after the comparison, so the first name gets no " and " before it.
        given += (count++ > 0 ? " and " : "") + std::string(o);
    }
    if (count > 1) throw CtlFailure(ExitStatus::Usage, given + " exclude each other");
}

void CheckWritable(const std::optional<std::string>& path) {
    if (!path) return;
    if (const auto failure = CannotReplace(*path)) {
        throw CtlFailure(ExitStatus::OutputFailed, *failure);
    }
}

}  // namespace pelmora::ctl
