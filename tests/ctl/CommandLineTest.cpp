// The command line: which command, operands and options a script's words come to, and the
// usage errors that end with status 2 before anything is opened.
#include <gtest/gtest.h>

#include <functional>

#include "ctl/CommandLine.h"
#include "master/ExitStatus.h"
#include "ctl/Help.h"
#include "ctl/OptionValues.h"

namespace pelmora::ctl {
namespace {

// Takes the vector by value so that a test can pass a braced list of words. The words are views,
// here of string literals, which outlive the call.
Invocation Parse(std::vector<std::string_view> words) {
    return ParseCommandLine(words);
}

// What one command line must come to. An option without a value, such as --json, is listed with an
// empty string.
struct Accepted {
    std::vector<std::string_view> words;
    const char* command;
    std::vector<std::string> operands;
    std::vector<std::pair<const char*, const char*>> values;
};

// Port options may stand before the command, and a value may follow its option as a word or after
// '='. "-1" after "set current" is an operand, not an unknown option, and after "--" even a word
// that starts with dashes is one.
TEST(CommandLine, WordsBecomeCommandOperandsAndOptions) {
    const Accepted cases[] = {
        {{"read", "--port", "3", "--json"}, "read", {}, {{"--port", "3"}, {"--json", ""}}},
        {{"--port", "3", "read"}, "read", {}, {{"--port", "3"}}},
        {{"--device=/dev/ttyUSB1", "--unit=7", "on"},
         "on",
         {},
         {{"--device", "/dev/ttyUSB1"}, {"--unit", "7"}}},
        {{"set", "current", "10.5", "--port", "2"}, "set", {"current", "10.5"}, {{"--port", "2"}}},
        {{"set", "current", "-1", "--port", "2"}, "set", {"current", "-1"}, {}},
        {{"cal", "load", "--dry-run", "--", "--odd-name.json"},
         "cal",
         {"load", "--odd-name.json"},
         {{"--dry-run", ""}}},
        {{"watch", "--interval", "0.5", "--count=3"},
         "watch",
         {},
         {{"--interval", "0.5"}, {"--count", "3"}}},
    };
    for (const Accepted& c : cases) {
        const Invocation inv = Parse(c.words);
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(inv.command, nullptr) << c.command;
        EXPECT_EQ(inv.request, Request::Run);
        EXPECT_EQ(inv.command->name, c.command);
        EXPECT_EQ(inv.args.operands, c.operands) << c.command;
        for (const auto& [name, value] : c.values) {
            // Compared as an optional, so an option that was lost (nullopt) is not mistaken for
            // one given without a value ("").
            EXPECT_EQ(inv.args.Value(name), std::optional<std::string>(value)) << name;
        }
    }
}

// Help wins over what would otherwise be a usage error: "set" alone lacks its operands, yet "set
// --help" is accepted. Without a command the pointer stays null, which tells the program's help
// from a command's.
TEST(CommandLine, HelpAndVersionAnywhere) {
    EXPECT_EQ(Parse({"--help"}).request, Request::Help);
    EXPECT_EQ(Parse({"--help"}).command, nullptr);
    const Invocation commandHelp = Parse({"watch", "--port", "3", "-h"});
    EXPECT_EQ(commandHelp.request, Request::Help);
    ASSERT_NE(commandHelp.command, nullptr);
    EXPECT_EQ(commandHelp.command->name, "watch");
    EXPECT_EQ(Parse({"set", "--help"}).request, Request::Help) << "no operands needed for help";
    EXPECT_EQ(Parse({"--version"}).request, Request::Version);
}

// An option is judged by its command: --dry-run is known to cal but unknown to read, and --json
// before the command is unknown although --port is taken there.
TEST(CommandLine, UsageErrorsNameWhatIsWrong) {
    const std::pair<std::vector<std::string_view>, const char*> cases[] = {
        {{}, "no command"},
        {{"reed"}, "unknown command 'reed'"},
        {{"read", "--jsn"}, "unknown option --jsn"},
        {{"--json", "read"}, "unknown option --json"},
        {{"read", "--port"}, "--port needs a value"},
        {{"read", "--port", "1", "--port", "2"}, "--port is given twice"},
        {{"read", "--json=yes"}, "--json takes no value"},
        {{"read", "extra"}, "usage: pelmora-ctl read"},
        {{"set", "current"}, "usage: pelmora-ctl set"},
        {{"cal", "save", "a", "b"}, "usage: pelmora-ctl cal"},
        {{"read", "--csv", "--dry-run"}, "unknown option --dry-run"},
    };
    for (const auto& [words, message] : cases) {
        try {
            Parse(words);
            // Reached only if the words were accepted; the message tells which case it was.
            ADD_FAILURE() << "accepted: " << message;
        } catch (const CtlFailure& failure) {
            EXPECT_EQ(failure.status, ExitStatus::Usage);
            EXPECT_NE(std::string(failure.what()).find(message), std::string::npos)
                << failure.what();
        }
    }
}

// Parses the words and hands the arguments to use, and returns the message of whichever of the two
// refused. If neither does, the result is empty, in which no expected fragment is found, so the
// calling check fails.
std::string UsageMessage(std::vector<std::string_view> words,
                         const std::function<void(const Arguments&)>& use) {
    try {
        use(Parse(words).args);
    } catch (const CtlFailure& failure) {
        EXPECT_EQ(failure.status, ExitStatus::Usage);
        return failure.what();
    }
    return "";
}

TEST(OptionValues, ThePortIsNamedOnceAndWithinRange) {
    // The lambdas drop the result, since these checks are about the refusal; accepted values are
    // compared by direct calls further down.
    const auto device = [](const Arguments& a) { DeviceFrom(a); };
    EXPECT_NE(UsageMessage({"read"}, device).find("--port N or --device PATH"), std::string::npos);
    EXPECT_NE(UsageMessage({"read", "--port", "1", "--device", "/dev/x"}, device)
                  .find("exclude each other"),
              std::string::npos);
    EXPECT_NE(UsageMessage({"read", "--port", "21"}, device).find("1 to 20"), std::string::npos);
    // The whole word must be a number: the leading 3 is not taken on its own.
    EXPECT_NE(UsageMessage({"read", "--port", "3x"}, device).find("'3x'"), std::string::npos);
    const auto unit = [](const Arguments& a) { UnitFrom(a); };
    EXPECT_NE(UsageMessage({"read", "--unit", "0"}, unit).find("1 to 247"), std::string::npos);
    EXPECT_NE(UsageMessage({"read", "--unit", "248"}, unit).find("1 to 247"), std::string::npos);
    EXPECT_EQ(UnitFrom(Parse({"read", "--unit", "247"}).args), 247);
    // Not given, the unit reads as 1.
    EXPECT_EQ(UnitFrom(Parse({"read"}).args), 1);
    const auto interval = [](const Arguments& a) { SecondsFrom(a, "--interval", 0.2); };
    EXPECT_NE(UsageMessage({"watch", "--interval", "0.1"}, interval).find("from 0.2 s to 30 days"),
              std::string::npos);
    // The lower limit itself is taken, while 0.1 just above is refused.
    EXPECT_EQ(SecondsFrom(Parse({"watch", "--interval", "0.2"}).args, "--interval", 0.2), 0.2);
}

// The words parse without error; it is use, reading one option, that must refuse the value.
struct RefusedValue {
    std::vector<std::string_view> words;
    std::function<void(const Arguments&)> use;
    const char* message;
};

// A negative value is called negative, not merely out of range, and that includes one with a time
// suffix such as -2m. It also shows that a word starting with '-' is taken as the value when an
// option needs one.
TEST(OptionValues, NegativeOrOverlongValuesAreNamedForWhatTheyAre) {
    const auto interval = [](const Arguments& a) { SecondsFrom(a, "--interval", 0.2); };
    const auto duration = [](const Arguments& a) { SecondsFrom(a, "--duration", 0); };
    const auto count = [](const Arguments& a) { WholeFrom(a, "--count", 1, 100); };
    const auto cutoff = [](const Arguments& a) { NumberFrom(a, "--cutoff", 0.1, 60); };
    const auto unit = [](const Arguments& a) { UnitFrom(a); };
    // inf and nan are listed because a range check can miss them: every ordering comparison with
    // nan is false, so "below the minimum or above the maximum" would let it through.
    const RefusedValue cases[] = {
        {{"watch", "--interval", "-1"}, interval, "--interval: '-1' is negative; give a time"},
        {{"watch", "--interval", "-2m"}, interval, "'-2m' is negative"},
        {{"watch", "--count", "-1"}, count, "--count: '-1' is negative; give a whole number"},
        {{"discharge", "--cutoff", "-1"}, cutoff, "--cutoff: '-1' is negative; give a number"},
        {{"read", "--unit", "-1"}, unit, "--unit: '-1' is negative"},
        {{"watch", "--count", "x"}, count, "--count: 'x' is not a whole number"},
        // Beyond 2^63 ns a conversion to nanoseconds would be undefined; far below, a month.
        {{"watch", "--interval", "1e30"}, interval, "'1e30' is not a time from 0.2 s to 30 days"},
        {{"watch", "--duration", "1e30"}, duration, "'1e30' is not a time from 0 s to 30 days"},
        {{"watch", "--interval", "1e10"}, interval, "'1e10' is not a time"},
        {{"watch", "--duration", "721h"}, duration, "'721h' is not a time"},
        {{"watch", "--duration", "inf"}, duration, "'inf' is not a time"},
        {{"watch", "--duration", "nan"}, duration, "'nan' is not a time"},
        {{"read", "--unit", "1,2"}, unit, "--unit: '1,2' is a list of units, which is for watch"},
    };
    for (const RefusedValue& c : cases) {
        EXPECT_NE(UsageMessage(c.words, c.use).find(c.message), std::string::npos)
            << c.message << ": " << UsageMessage(c.words, c.use);
    }
    // 720 h is 2,592,000 s, exactly 30 days; the 721h refused in the table is one hour more.
    EXPECT_EQ(SecondsFrom(Parse({"watch", "--duration", "720h"}).args, "--duration", 0),
              30 * 24 * 3600.0)
        << "30 days is the longest, and taken";
}

TEST(Help, EveryCommandHasItsOwn) {
    const std::string program = ProgramHelp();
    for (const CommandDef& c : Commands()) {
        // The two spaces before and the one after tie the match to an entry in the list, so that a
        // name inside a longer word or a sentence does not count.
        EXPECT_NE(program.find("  " + std::string(c.name) + " "), std::string::npos) << c.name;
        const std::string help = CommandHelp(c);
        // rfind from position 0 can match only at the very start, so this asks whether the help
        // begins with the usage line.
        EXPECT_EQ(help.rfind("usage: pelmora-ctl " + std::string(c.name), 0), 0U) << help;
        for (const OptionDef& o : c.options) {
            EXPECT_NE(help.find(std::string(o.name)), std::string::npos) << c.name << o.name;
        }
        EXPECT_NE(help.find("Exit status:"), std::string::npos) << c.name;
    }
}

// The table is the one place of each command's runner and each option's default: the help
// prints the default from it, and an option not given reads as it.
TEST(CommandTable, EveryCommandHasARunnerAndEveryDefaultStandsWhereNotGiven) {
    for (const CommandDef& c : Commands()) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_NE(c.run, nullptr);
        const std::string help = CommandHelp(c);
        std::vector<std::string_view> words{c.name};
        const std::vector<std::string_view> operands{"save", "x.json"};
        for (std::size_t i = 0; i < c.minOperands; ++i) words.push_back(operands[i]);
        const Arguments args = ParseCommandLine(words).args;
        // The port options are a table of their own, so they are added to a copy of the command's
        // options and checked with each command.
        std::vector<OptionDef> options = c.options;
        options.insert(options.end(), PortOptions().begin(), PortOptions().end());
        for (const OptionDef& o : options) {
            // An empty default means there is none: the option must read as absent, and the help
            // is not searched for a default.
            if (o.defaultValue.empty()) {
                EXPECT_EQ(args.Value(o.name), std::nullopt) << o.name;
                continue;
            }
            // Has tells whether the user gave the option, Value what applies. With a default the
            // two differ: Has is false while Value returns the default.
            EXPECT_FALSE(args.Has(o.name)) << o.name;
            EXPECT_EQ(args.Value(o.name), o.defaultValue) << o.name;
            EXPECT_NE(help.find("(default " + o.defaultValue + ")"), std::string::npos) << o.name;
        }
    }
}

// One option is given and one is not on the same command line, so a given value must replace its
// own default and leave the other, 5 for --link-grace, in place.
TEST(CommandTable, AGivenValueWinsOverTheDefault) {
    const Arguments args = ParseCommandLine(std::vector<std::string_view>{
                                                "discharge", "--cutoff-samples", "7"})
                               .args;
    EXPECT_TRUE(args.Has("--cutoff-samples"));
    EXPECT_EQ(args.Value("--cutoff-samples"), "7");
    EXPECT_EQ(args.Value("--link-grace"), "5");
}

}  // namespace
}  // namespace pelmora::ctl
