#pragma once

// The words after runs and cells: each verb with the operands and options it takes, checked
// before the archive is opened.

#include <string>
#include <string_view>
#include <vector>

#include "archive/ArchiveLocation.h"
#include "ctl/CommandLine.h"

namespace pelmora::ctl {

struct VerbDef {
    std::string_view name;
    std::size_t minOperands;  // after the verb
    std::size_t maxOperands;
    std::vector<std::string_view> options;  // beside --archive and the port's
    std::vector<std::string_view> required = {};
};

// The verb of args.operands[0]; throws CtlFailure(Usage) for an unknown one, the wrong
// number of operands, or an option the verb does not take.
const VerbDef& VerbOf(std::string_view command, const std::vector<VerbDef>& verbs,
                      const Arguments& args);

// The words of the verbs, for completion.
std::vector<std::string> VerbNames(const std::vector<VerbDef>& verbs);

}  // namespace pelmora::ctl

namespace pelmora::ctl {

const std::vector<VerbDef>& RunsVerbs();
const std::vector<VerbDef>& CellsVerbs();

// The archive of --archive, else the bench's own.
ArchiveLocation ArchiveFrom(const Arguments& args);

}  // namespace pelmora::ctl
