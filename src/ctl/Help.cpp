/*
 * Builds the help of the program and of a single command as strings, without printing them. Names,
 * options and summaries come from the command and option tables, the exit statuses from a table
 * kept here. ProgramHelp and CommandHelp share LoadLines and StatusLines; the latter takes an
 * empty command name as the sign for the program's help. The columns are made by padding with
 * spaces, so each width is measured before its lines are written.
 */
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
    std::string_view onlyFor;  // the commands that can end with it, "discharge, run"; empty: any
};

// Printed in this order. The size is spelled out, so a new status needs it raised as well; a size
// above the number of entries would add blank ones with status 0.
constexpr std::array<StatusMeaning, 11> kStatusMeanings{{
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
     "the load did not answer (or only garbled), or the device went away; after a write:"
     " the load's state is unknown",
     ""},
    {ExitStatus::ExceptionReply, "the load answered with a Modbus exception", ""},
    {ExitStatus::VerifyFailed, "a write was not confirmed: the read-back found another value",
     ""},
    {ExitStatus::Interrupted,
     "interrupted by Ctrl-C, SIGTERM or SIGHUP; the input is off, or nothing was "
     "written yet",
     "discharge, run"},
    {ExitStatus::OffNotConfirmed,
     "the load did not confirm the input off: it may still be "
     "drawing current",
     "discharge, run, serve"},
    {ExitStatus::BrokerRefused,
     "the MQTT broker refused: user or password, authorisation, certificate, host name or "
     "protocol",
     "watch, serve"},
    {ExitStatus::GuardStopped,
     "a guard ended the run before its program did (for discharge, a guard other than the"
     " cutoff); stderr and the summary name the guard and its value; the input is off",
     "discharge, run"},
}};

// Lines of at most 90 columns, the later ones indented.
std::string Wrapped(const std::string& words, std::size_t indent) {
    constexpr std::size_t kWidth = 90;
    std::string text, line;
    std::size_t at = 0;
    while (at < words.size()) {
        // Searching from at + 1 leaves the space in front of a word attached to it, so joining the
        // pieces gives back the original spacing, the padding after the status number included.
        std::size_t end = words.find(' ', at + 1);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        // A line of nothing but spaces is not broken, or a long first word would leave a blank
        // line above it. With 85 columns filled, a piece of 7 makes 92 and moves down without its
        // leading space. A word wider than the limit is left whole.
        if (line.size() + word.size() > kWidth && line.find_first_not_of(' ') != std::string::npos) {
            text += line + "\n";
            line = std::string(indent, ' ') + word.substr(word.find_first_not_of(' '));
        } else {
            line += word;
        }
        at = end;
    }
    return text + line + "\n";
}

// Compares whole names in the list, not the tail of a string. For "discharge, run, serve" and the
// command run, the first round compares "discharge", cuts the list to "run, serve", and the second
// round matches.
bool EndsWith(const StatusMeaning& s, std::string_view command) {
    if (s.onlyFor.empty()) return true;
    std::string_view rest = s.onlyFor;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        // For the last name comma is npos, and substr then takes all that is left.
        if (rest.substr(0, comma) == command) return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    return false;
}

std::string OptionLines(const std::vector<OptionDef>& options) {
    // The widest name with its value, counting the space between them: --port N takes 8 columns
    // and --device PATH 13. As the maximum over the same options, it keeps the padding below from
    // going negative.
    std::size_t width = 0;
    for (const OptionDef& o : options) {
        width = std::max(width, o.name.size() + (o.valueName.empty() ? 0 : o.valueName.size() + 1));
    }
    std::string text;
    for (const OptionDef& o : options) {
        std::string left = std::string(o.name);
        if (!o.valueName.empty()) left.append(" ").append(o.valueName);
        text += "  " + left + std::string(width + 2 - left.size(), ' ');
        // The default goes behind the whole help, so with several lines it stands on the last.
        const std::string help =
            o.help + (o.defaultValue.empty() ? "" : " (default " + o.defaultValue + ")");
        // A help of several lines continues under its first.
        for (char c : help) {
            text += c;
            // Two columns of margin, the width and two of gap make width + 4, where the help of
            // the first line began.
            if (c == '\n') text += std::string(width + 4, ' ');
        }
        text += "\n";
    }
    return text;
}

// Every status for the program's help, with the commands that can end with it; a command's
// own for its help.
std::string StatusLines(std::string_view command) {
    std::string text = "Exit status:\n";
    for (const StatusMeaning& s : kStatusMeanings) {
        if (!command.empty() && !EndsWith(s, command)) continue;
        // The number is padded to 4 columns behind a margin of 2, so the text starts at column 6,
        // the indent given to Wrapped. A number of more than 4 characters would make the unsigned
        // subtraction wrap around.
        const std::string number = std::to_string(static_cast<int>(s.status));
        // A command's own help leaves the names out, as its list is already cut down to what
        // applies to it.
        const std::string who =
            command.empty() && !s.onlyFor.empty() ? std::string(s.onlyFor) + ": " : "";
        text += Wrapped("  " + number + std::string(4 - number.size(), ' ') + who +
                        std::string(s.meaning),
                        6);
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
    // A synopsis may run over several lines; the later ones are set two columns further in than
    // the command name on the first.
    for (char c : command.synopsis) {
        synopsis += c;
        if (c == '\n') synopsis += std::string(usage.size() + 2, ' ');
    }
    // Summaries are kept without a full stop, since ProgramHelp lists them as they are; here one
    // becomes a sentence. It must not be empty, as its first character is taken unchecked.
    std::string text = usage + synopsis + "\n\n" +
                       std::string(1, static_cast<char>(std::toupper(command.summary[0]))) +
                       std::string(command.summary.substr(1)) + ".\n\n";
    if (!command.options.empty()) text += "Options:\n" + OptionLines(command.options) + "\n";
    text += LoadLines() + "\n" + command.details + "\n" + StatusLines(command.name);
    return text;
}

}  // namespace pelmora::ctl
