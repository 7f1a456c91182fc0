#include "ctl/Help.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

struct StatusMeaning {
    ExitStatus status;
    std::string_view meaning;
    std::string_view onlyFor;  // the one command that can end with it; empty: any
};

constexpr std::array<StatusMeaning, 10> kStatusMeanings{{
    {ExitStatus::Done, "done", ""},
    {ExitStatus::OutputFailed, "stdout or a file named on the command line could not be written",
     ""},
    {ExitStatus::Usage, "usage: the command cannot be carried out as given; nothing was written",
     ""},
    {ExitStatus::CannotOpen,
     "the port cannot be opened: missing, held by another program, or "
     "not permitted",
     ""},
    {ExitStatus::NoAnswer,
     "the load did not answer (or only garbled), or the device went away; after a write:\n"
     "     the load's state is unknown",
     ""},
    {ExitStatus::ExceptionReply, "the load answered with a Modbus exception", ""},
    {ExitStatus::VerifyFailed, "a write was not confirmed: the read-back found another value",
     ""},
    {ExitStatus::Interrupted,
     "interrupted by Ctrl-C, SIGTERM or SIGHUP; the input is off, or nothing was "
     "written yet",
     "discharge"},
    {ExitStatus::OffNotConfirmed,
     "the load did not confirm the input off: it may still be "
     "drawing current",
     "discharge"},
    {ExitStatus::BrokerRefused,
     "the MQTT broker refused: user or password, authorisation, certificate, host name or "
     "protocol",
     "watch"},
}};

std::string OptionLines(const std::vector<OptionDef>& options) {
    std::size_t width = 0;
    for (const OptionDef& o : options) {
        width = std::max(width, o.name.size() + (o.valueName.empty() ? 0 : o.valueName.size() + 1));
    }
    std::string text;
    for (const OptionDef& o : options) {
        std::string left = std::string(o.name);
        if (!o.valueName.empty()) left.append(" ").append(o.valueName);
        text += "  " + left + std::string(width + 2 - left.size(), ' ');
        const std::string help =
            o.help + (o.defaultValue.empty() ? "" : " (default " + o.defaultValue + ")");
        // A help of several lines continues under its first.
        for (char c : help) {
            text += c;
            if (c == '\n') text += std::string(width + 4, ' ');
        }
        text += "\n";
    }
    return text;
}

// Every status for the program's help, a command's own for its help.
std::string StatusLines(std::string_view command) {
    std::string text = "Exit status:\n";
    for (const StatusMeaning& s : kStatusMeanings) {
        if (!command.empty() && !s.onlyFor.empty() && s.onlyFor != command) continue;
        text += "  " + std::to_string(static_cast<int>(s.status)) + "  " + std::string(s.meaning) +
                "\n";
    }
    return text;
}

std::string LoadLines() {
    return "The load, LOAD: --port N or --device PATH, and --unit N\n" + OptionLines(PortOptions());
}

}  // namespace

std::string ProgramHelp() {
    std::string text =
        "usage: pelmora-ctl COMMAND LOAD [options]\n"
        "\n"
        "Drives a 60 V / 50 A programmable DC electronic load over its serial line (Modbus RTU,\n"
        "9600 8N1) from the command line and from scripts. Results go to stdout, errors to\n"
        "stderr in one line. A closed stdout is refused before anything is done (status 1),\n"
        "and so is a reader of stdout that went away.\n"
        "\n"
        "Commands:\n";
    std::size_t width = 0;
    for (const CommandDef& c : Commands()) width = std::max(width, c.name.size());
    for (const CommandDef& c : Commands()) {
        text += "  " + std::string(c.name) + std::string(width + 2 - c.name.size(), ' ') +
                std::string(c.summary) + "\n";
    }
    text += "\n";
    text += LoadLines() +
            "\n  --help     this help; after a command, the command's help\n"
            "  --version  the version\n\n" +
            StatusLines("");
    return text;
}

std::string CommandHelp(const CommandDef& command) {
    const std::string usage = "usage: pelmora-ctl ";
    std::string synopsis;
    for (char c : command.synopsis) {
        synopsis += c;
        if (c == '\n') synopsis += std::string(usage.size() + 2, ' ');
    }
    std::string text = usage + synopsis + "\n\n" +
                       std::string(1, static_cast<char>(std::toupper(command.summary[0]))) +
                       std::string(command.summary.substr(1)) + ".\n\n";
    if (!command.options.empty()) text += "Options:\n" + OptionLines(command.options) + "\n";
    text += LoadLines() + "\n" + command.details + "\n" + StatusLines(command.name);
    return text;
}

}  // namespace pelmora::ctl
