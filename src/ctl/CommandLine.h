#pragma once

// The command line of pelmora-ctl: a subcommand, its operands and long options, with the
// options of the port allowed before or after the subcommand.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::ctl {

class Arguments;

// The table behind the command line, its help and its completion: plain data to walk.
struct OptionDef {
    std::string_view name;       // "--interval"
    std::string_view valueName;  // "S"; empty for a flag
    std::string help;
    // What the option's value is when it is not given; the help prints it. Empty: none.
    std::string defaultValue = {};
};

using Runner = void (*)(const Arguments&);

// One place among a command's operands, for completion: after the operands already given
// ("" for the first, "mode" after "set mode"), the words that may stand there, or a file.
struct OperandDef {
    std::string_view after;
    std::vector<std::string> words;  // empty: a file name
};

struct CommandDef {
    std::string_view name;
    std::string_view synopsis;  // what follows "pelmora-ctl" in the usage line
    std::string_view summary;   // one line for the program's help
    std::vector<OptionDef> options;
    std::size_t minOperands = 0;
    std::size_t maxOperands = 0;
    std::string details;  // the paragraphs after the options in the command's help
    Runner run = nullptr;
    std::vector<OperandDef> operands = {};
};

// The options that name the load, accepted by every command.
const std::vector<OptionDef>& PortOptions();
const std::vector<CommandDef>& Commands();
const CommandDef* CommandNamed(std::string_view name);

class Arguments {
  public:
    // Given on the command line.
    bool Has(std::string_view option) const { return given.count(option) > 0; }
    // As given, else the table's default, else nothing.
    std::optional<std::string> Value(std::string_view option) const;
    void Set(std::string_view option, std::string value);
    void SetDefault(std::string_view option, std::string value);

    std::vector<std::string> operands;

  private:
    std::map<std::string, std::string, std::less<>> given;
    std::map<std::string, std::string, std::less<>> defaults;
};

enum class Request { Run, Help, Version };

struct Invocation {
    Request request = Request::Run;
    const CommandDef* command = nullptr;  // none: the program's own help
    Arguments args;
};

// Throws CtlFailure(Usage) for an unknown command or option, a missing value, an option
// given twice, or the wrong number of operands. The defaults of the command's options that
// were not given are in args.
Invocation ParseCommandLine(std::span<const std::string_view> args);

}  // namespace pelmora::ctl
