#include "ctl/Completion.h"

#include <string_view>
#include <vector>

#include "ctl/CommandLine.h"

namespace pelmora::ctl {

namespace {

// Every command also takes these, beside the options of the load.
constexpr std::string_view kProgramOptions = "--help --version";

bool NamesAFile(const OptionDef& option) {
    return option.valueName.find("FILE") != std::string_view::npos ||
           option.valueName == "PATH";
}

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

enum class Kind { Any, Valued, File };

// The names of the options of one kind, each followed by a space.
std::string Names(const std::vector<OptionDef>& options, Kind kind) {
    std::string text;
    for (const OptionDef& o : options) {
        if (kind != Kind::Any && o.valueName.empty()) continue;
        if (kind == Kind::File && !NamesAFile(o)) continue;
        text += std::string(o.name) + " ";
    }
    return text;
}

std::string CommandNames() {
    std::vector<std::string> names;
    for (const CommandDef& c : Commands()) names.emplace_back(c.name);
    return Joined(names);
}

// What the scripts know of one command: the case arms of the two shells differ only in words.
struct Arm {
    std::string pattern;
    std::string words;  // empty: a file name
};

// Before the command only the load's options are taken.
std::vector<Arm> OptionArms() {
    std::vector<Arm> arms;
    const std::string port = Names(PortOptions(), Kind::Any);
    for (const CommandDef& c : Commands()) {
        arms.push_back({std::string(c.name),
                        port + Names(c.options, Kind::Any) + std::string(kProgramOptions)});
    }
    arms.push_back({"*", port + std::string(kProgramOptions)});
    return arms;
}

// The options of a command that take a value, and of those the ones whose value is a file.
std::string CommandValueArms(std::string_view indent) {
    std::string text;
    for (const CommandDef& c : Commands()) {
        const std::string valued = Names(c.options, Kind::Valued);
        if (valued.empty()) continue;
        text += std::string(indent) + std::string(c.name) + ") valued+=\"" + valued +
                "\"; filed+=\"" + Names(c.options, Kind::File) + "\" ;;\n";
    }
    return text;
}

std::vector<Arm> OperandArms() {
    std::vector<Arm> arms;
    for (const CommandDef& c : Commands()) {
        for (const OperandDef& o : c.operands) {
            std::string pattern = "\"";
            pattern.append(c.name).append(":").append(o.after).append("\"");
            arms.push_back({pattern, Joined(o.words)});
        }
    }
    return arms;
}

std::string BashArms(const std::vector<Arm>& arms, std::string_view indent) {
    std::string text;
    for (const Arm& a : arms) {
        text += std::string(indent) + a.pattern + ") " +
                (a.words.empty() ? "_filedir" : "COMPREPLY=($(compgen -W \"" + a.words +
                                                    "\" -- \"$cur\"))") +
                " ;;\n";
    }
    return text;
}

std::string ZshArms(const std::vector<Arm>& arms, std::string_view indent) {
    std::string text;
    for (const Arm& a : arms) {
        text += std::string(indent) + a.pattern + ") " +
                (a.words.empty() ? "_files" : "compadd -- " + a.words) + " ;;\n";
    }
    return text;
}

// The words before the cursor, read as the command line reads them: options of the load before
// the command, the command, then its options and operands. Both shells take the same text;
// `first` and `end` are their names of the first word after the program and of the cursor's.
std::string WordScan(std::string_view indent, std::string_view first, std::string_view end) {
    const std::string in(indent);
    return in + "local valued=\" " + Names(PortOptions(), Kind::Valued) + "\"\n" + in +
           "local filed=\" " + Names(PortOptions(), Kind::File) + "\"\n" + in +
           "local command= operands= i w\n" + in + "for ((i = " + std::string(first) + "; i < " +
           std::string(end) + "; i++)); do\n" + in + "    w=${words[i]}\n" + in +
           "    if [[ $w == --* ]]; then\n" + in +
           "        [[ $w != *=* && $valued == *\" $w \"* ]] && ((i++))\n" + in +
           "    elif [[ -z $command ]]; then\n" + in + "        command=$w\n" + in +
           "        case $command in\n" + CommandValueArms(in + "            ") + in +
           "        esac\n" + in + "    else\n" + in +
           "        operands+=\"${operands:+ }$w\"\n" + in + "    fi\n" + in + "done\n";
}

}  // namespace

std::string BashCompletion() {
    return std::string("# bash completion of pelmora-ctl, made from its table of commands and options\n"
                       "_pelmora_ctl() {\n"
                       "    local cur prev words cword split\n"
                       "    _init_completion -s || return\n") +
           WordScan("    ", "1", "cword") +
           "    if [[ $filed == *\" $prev \"* ]]; then\n"
           "        _filedir\n"
           "        return\n"
           "    fi\n"
           "    [[ $valued == *\" $prev \"* ]] && return\n"
           "    $split && return\n"
           "    if [[ $cur == -* ]]; then\n"
           "        case $command in\n" +
           BashArms(OptionArms(), "            ") +
           "        esac\n"
           "        return\n"
           "    fi\n"
           "    if [[ -z $command ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" + CommandNames() + "\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case \"$command:$operands\" in\n" +
           BashArms(OperandArms(), "        ") +
           "    esac\n"
           "}\n"
           "complete -F _pelmora_ctl pelmora-ctl\n";
}

std::string ZshCompletion() {
    return std::string("#compdef pelmora-ctl\n"
                       "# zsh completion of pelmora-ctl, made from its table of commands and options\n"
                       "local cur=${words[CURRENT]} prev=${words[CURRENT-1]}\n") +
           WordScan("", "2", "CURRENT") +
           "if [[ $filed == *\" $prev \"* ]]; then\n"
           "    _files\n"
           "    return\n"
           "fi\n"
           "[[ $valued == *\" $prev \"* ]] && return 1\n"
           "if [[ $cur == -* ]]; then\n"
           "    case $command in\n" +
           ZshArms(OptionArms(), "        ") +
           "    esac\n"
           "    return\n"
           "fi\n"
           "if [[ -z $command ]]; then\n"
           "    compadd -- " + CommandNames() + "\n"
           "    return\n"
           "fi\n"
           "case \"$command:$operands\" in\n" +
           ZshArms(OperandArms(), "    ") +
           "esac\n";
}

}  // namespace pelmora::ctl
