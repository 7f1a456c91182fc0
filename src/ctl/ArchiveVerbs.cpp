/*
 * Checks a command's parsed arguments against a table of verbs. The first operand selects the
 * verb, then operand count, foreign options and required options are checked in that order, and
 * the first mismatch ends the call with a usage failure.
 */
#include "ctl/ArchiveVerbs.h"

#include <algorithm>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

const VerbDef& VerbOf(std::string_view command, const std::vector<VerbDef>& verbs,
                      const Arguments& args) {
    const std::string name(command);
    // Throws on every call, so the code after a refusal can rely on the check, as with found
    // below.
    const auto refuse = [&](const std::string& why) {
        throw CtlFailure(ExitStatus::Usage, name + ": " + why);
    };
    const std::string verb = args.operands.at(0);
    const auto found = std::find_if(verbs.begin(), verbs.end(),
                                    [&](const VerbDef& v) { return v.name == verb; });
    if (found == verbs.end()) refuse("unknown word '" + verb + "'");
    // The verb itself is not counted. With limits 1 and 1 the message reads "takes 1 operand";
    // with 1 and a larger maximum, "takes 1 or more operands".
    const std::size_t given = args.operands.size() - 1;
    if (given < found->minOperands || given > found->maxOperands) {
        refuse(verb + " takes " +
               (found->minOperands == found->maxOperands
                    ? std::to_string(found->minOperands)
                    : std::to_string(found->minOperands) + " or more") +
               (found->maxOperands == 1 ? " operand" : " operands"));
    }
    // An option shared by several verbs passes if the chosen one lists it; an option no verb lists
    // is not judged here.
    for (const VerbDef& other : verbs) {
        for (const std::string_view option : other.options) {
            if (args.Has(option) &&
                std::find(found->options.begin(), found->options.end(), option) ==
                    found->options.end()) {
                refuse(std::string(option) + " is not for " + verb);
            }
        }
    }
    for (const std::string_view option : found->required) {
        if (!args.Has(option)) refuse(verb + " needs " + std::string(option));
    }
    // The result refers into verbs, so the caller's table must outlive it.
    return *found;
}

std::vector<std::string> VerbNames(const std::vector<VerbDef>& verbs) {
    std::vector<std::string> names;
    for (const VerbDef& v : verbs) names.emplace_back(v.name);
    return names;
}

}  // namespace pelmora::ctl

namespace pelmora::ctl {

ArchiveLocation ArchiveFrom(const Arguments& args) {
    return ArchiveLocationOf(args.Has("--archive") ? args.Value("--archive") : std::nullopt);
}

}  // namespace pelmora::ctl
