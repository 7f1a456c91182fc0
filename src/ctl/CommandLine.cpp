/*
 * Turns the argument words into a command, its operands and its options, checked against the
 * command tables. It goes through the words once from left to right, so a command's own options
 * are known only after its name, while the port options work anywhere. Values stay text; their
 * meaning is left to the command. Defaults are added last and kept apart from what was given, so
 * the two can be told apart.
 */
#include "ctl/CommandLine.h"

#include <algorithm>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void UsageError(const std::string& message) {
    throw CtlFailure(ExitStatus::Usage, message);
}

const OptionDef* Find(const std::vector<OptionDef>& options, std::string_view name) {
    for (const OptionDef& o : options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

const OptionDef* OptionOf(const CommandDef* command, std::string_view name) {
    // The port options are searched first and would hide a command's option of the same name.
    if (const OptionDef* o = Find(PortOptions(), name)) return o;
    return command != nullptr ? Find(command->options, name) : nullptr;
}

std::string Where(const CommandDef* command) {
    return command != nullptr ? std::string(command->name) + ": " : "";
}

std::string SeeHelp(const CommandDef* command) {
    return "; see pelmora-ctl " + (command != nullptr ? std::string(command->name) + " " : "") +
           "--help";
}

}  // namespace

std::optional<std::string> Arguments::Value(std::string_view option) const {
    // A given value wins over the default, even when it is empty, as after "--csv=".
    if (const auto it = given.find(option); it != given.end()) return it->second;
    if (const auto it = defaults.find(option); it != defaults.end()) return it->second;
    return std::nullopt;
}

void Arguments::SetDefault(std::string_view option, std::string value) {
    defaults.emplace(std::string(option), std::move(value));
}

void Arguments::Set(std::string_view option, std::string value) {
    // emplace keeps an earlier value, so a repeat has to be caught before this call, as the parser
    // does.
    given.emplace(std::string(option), std::move(value));
}

Invocation ParseCommandLine(std::span<const std::string_view> args) {
    Invocation invocation;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A single dash doesn't make an option: "-" or "-5" counts as the command or an operand.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg.substr(0, 2) == "--";
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            // Parsing goes on after a help request, so an unknown option further along still ends
            // in an error. Help wins over --version in either order.
            invocation.request = Request::Help;
            continue;
        }
        if (!optionsEnded && arg == "--version") {
            if (invocation.request != Request::Help) invocation.request = Request::Version;
            continue;
        }
        if (!isOption) {
            if (invocation.command == nullptr) {
                invocation.command = CommandNamed(arg);
                if (invocation.command == nullptr) {
                    UsageError("unknown command '" + std::string(arg) + "'" + SeeHelp(nullptr));
                }
            } else {
                invocation.args.operands.emplace_back(arg);
            }
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Only the first '=' splits: "--a=b=c" has the name "--a" and the value "b=c". Without
        // one, find gives npos and the name is the whole word.
        const std::string_view name = arg.substr(0, equals);
        const OptionDef* option = OptionOf(invocation.command, name);
        if (option == nullptr) {
            UsageError(Where(invocation.command) + "unknown option " + std::string(name) +
                       SeeHelp(invocation.command));
        }
        if (invocation.args.Has(name)) {
            UsageError(Where(invocation.command) + std::string(name) + " is given twice");
        }
        std::string value;
        if (option->valueName.empty()) {
            if (equals != std::string_view::npos) {
                UsageError(Where(invocation.command) + std::string(name) + " takes no value");
            }
        } else if (equals != std::string_view::npos) {
            value = std::string(arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next word is taken as it stands, even if it begins with dashes, and the index
            // moves on so that it isn't parsed again.
            value = std::string(args[++i]);
        } else {
            UsageError(Where(invocation.command) + std::string(name) + " needs a value (" +
                       std::string(option->valueName) + ")");
        }
        invocation.args.Set(name, std::move(value));
    }
    // Help and version need neither a command nor the right number of operands, and they get no
    // defaults.
    if (invocation.request != Request::Run) return invocation;
    const CommandDef* command = invocation.command;
    if (command == nullptr) UsageError("no command given" + SeeHelp(nullptr));
    const std::size_t count = invocation.args.operands.size();
    if (count < command->minOperands || count > command->maxOperands) {
        std::string synopsis(command->synopsis);
        // Long synopses hold line breaks for the help; the error message stays on one line.
        std::replace(synopsis.begin(), synopsis.end(), '\n', ' ');
        UsageError("usage: pelmora-ctl " + synopsis + SeeHelp(command));
    }
    for (const auto* options : {&PortOptions(), &command->options}) {
        for (const OptionDef& o : *options) {
            if (!o.defaultValue.empty()) invocation.args.SetDefault(o.name, o.defaultValue);
        }
    }
    return invocation;
}

}  // namespace pelmora::ctl
