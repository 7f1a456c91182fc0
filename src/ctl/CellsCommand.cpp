/*
 * Carries out add, list and show on the cells of an archive. RunCells has the verb checked against
 * the table of CellsVerbs before the archive is opened, then hands the archive and the arguments
 * to the matching function; operand 0 is the verb, so a cell's id is operand 1.
 */
#include <cstdio>

#include "archive/ArchiveConnection.h"
#include "archive/CellStore.h"
#include "ctl/ArchiveVerbs.h"
#include "master/ExitStatus.h"
#include "ctl/CellReport.h"
#include "ctl/OptionValues.h"
#include "ctl/Subcommands.h"
#include "records/NumberText.h"
#include "records/PrintableText.h"
#include "records/RowSink.h"

namespace pelmora::ctl {

namespace {

[[noreturn]] void Refuse(const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "cells: " + why);
}

void Add(ArchiveConnection& archive, const Arguments& args) {
    const std::string id = args.operands.at(1);
    // The length counts bytes, so an id in UTF-8 with letters outside ASCII reaches 64 sooner.
    if (id.empty() || id.size() > 64 || id.find_first_of(" \t\r\n") != std::string::npos) {
        Refuse("a cell id is 1 to 64 characters without spaces");
    }
    // Both dereferences need their options present, which is why the table lists them as required.
    ArchivedCell cell{.id = id,
              .chemistry = *args.Value("--chemistry"),
              .ratedAmpHours = *NumberFrom(args, "--capacity", 0.001, 10000),
              .note = args.Value("--note").value_or(""),
              .addedUtc = {}};
    AddCell(archive, cell);
}

void List(ArchiveConnection& archive, const Arguments& args) {
    if (args.Has("--grade")) {
        WriteOut(stdout, GradedCellsText(archive, GradeLimitsFrom(args)));
        return;
    }
    std::string text;
    for (const ArchivedCell& cell : Cells(archive)) {
        text += PrintableText(cell.id) + "  " + PrintableText(cell.chemistry) + "  " +
                FixedText(cell.ratedAmpHours, 3) + " Ah  " + cell.addedUtc +
                (cell.note.empty() ? "" : "  " + PrintableText(cell.note)) + "\n";
    }
    WriteOut(stdout, text);
}

}  // namespace

const std::vector<VerbDef>& CellsVerbs() {
    // The operand counts leave out the verb itself: 1, 1 for add means one id after it.
    static const std::vector<VerbDef> verbs{
        {"add", 1, 1, {"--chemistry", "--capacity", "--note"}, {"--chemistry", "--capacity"}},
        {"list", 0, 0, {"--grade"}},
        {"show", 1, 1, {"--plot", "--grade"}},
    };
    return verbs;
}

void RunCells(const Arguments& args) {
    const VerbDef& verb = VerbOf("cells", CellsVerbs(), args);
    ArchiveConnection archive(ArchiveFrom(args));
    // A verb added to the table needs a line here too, or it would pass the check and do nothing.
    if (verb.name == "add") Add(archive, args);
    if (verb.name == "list") List(archive, args);
    if (verb.name == "show") ShowCell(archive, args);
}

}  // namespace pelmora::ctl
