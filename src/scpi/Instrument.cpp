/*
 * Carries out a client's program line. Execute has the line split into units, finds each unit's
 * entry in the command tables, checks the number of parameters and runs the entry, which adds to a
 * list of replies shared by the whole line. A unit that cannot be run is reported to the client's
 * error queue and event register, and the units after it still get their turn. SwitchesInputOff
 * uses the same split and header matching to judge a line without running it.
 */
#include "scpi/Instrument.h"

#include "master/LoadIdentity.h"
#include "scpi/CommandTable.h"
#include "scpi/HeaderPattern.h"
#include "scpi/ParameterValues.h"
#include "scpi/ProgramLine.h"

namespace pelmora::ctl {

namespace {

constexpr unsigned kErrorAvailable = 1u << 2;
constexpr unsigned kEventSummary = 1u << 5;
constexpr unsigned kMasterSummary = 1u << 6;

const CommandEntry* EntryFor(std::string_view header) {
    for (const auto table : {CommonCommands(), LoadCommands()}) {
        for (const CommandEntry& entry : table) {
            if (HeaderMatches(entry.pattern, header)) return &entry;
        }
    }
    return nullptr;
}

// The continued form, when there is one, is looked up first; the header as sent is the fallback.
const CommandEntry* EntryFor(const ProgramUnit& unit) {
    if (!unit.continued.empty()) {
        if (const CommandEntry* entry = EntryFor(unit.continued)) return entry;
    }
    return EntryFor(unit.header);
}

}  // namespace

bool SwitchesInputOff(std::string_view line) {
    for (const ProgramUnit& unit : SplitProgramLine(line)) {
        if (!unit.wellFormed) continue;
        const std::string& header = unit.continued.empty() ? unit.header : unit.continued;
        // A reset counts as well, because its handler switches the input off.
        if (HeaderMatches("*RST", unit.header)) return true;
        if ((HeaderMatches("INPut[:STATe]", header) || HeaderMatches("INPut[:STATe]", unit.header)) &&
            unit.parameters.size() == 1 && BooleanOf(unit.parameters[0]) == false) {
            return true;
        }
    }
    return false;
}

void ClientState::Report(ScpiError error) {
    // The code is read here, before error is moved into the queue.
    eventStatus |= EventBitOf(error.code);
    errors.Push(std::move(error));
}

unsigned ClientState::StatusByte() const {
    unsigned status = 0;
    if (!errors.Empty()) status |= kErrorAvailable;
    if ((eventStatus & eventStatusEnable) != 0) status |= kEventSummary;
    // Worked out last, from the other bits and without its own: a queued error gives 4, and with
    // serviceRequestEnable at 4 the result is 4 + 64 = 68.
    if ((status & serviceRequestEnable & ~kMasterSummary) != 0) status |= kMasterSummary;
    return status;
}

Instrument::Instrument(LoadAccess& load, std::string_view version)
    : state{load,
            std::string(kMakerName) + "," + std::string(kModelName) + ",unit " +
                std::to_string(load.Unit()) + "," + std::string(version),
            std::nullopt, false} {}

std::string Instrument::Execute(ClientState& client, std::string_view line) {
    std::vector<std::string> replies;
    for (const ProgramUnit& unit : SplitProgramLine(line)) {
        if (!unit.wellFormed) {
            client.Report({ScpiErrorCode::Syntax, ""});
            continue;
        }
        const CommandEntry* entry = EntryFor(unit);
        if (entry == nullptr) {
            client.Report({ScpiErrorCode::UndefinedHeader, ""});
            continue;
        }
        if (unit.parameters.size() > entry->maxParameters) {
            client.Report({ScpiErrorCode::ParameterNotAllowed, ""});
            continue;
        }
        // Handlers rely on this check: the one for *ESE reads parameters[0] without looking at the
        // size.
        if (unit.parameters.size() < entry->minParameters) {
            client.Report({ScpiErrorCode::MissingParameter, ""});
            continue;
        }
        // Call holds references to the unit's parameters and to replies, so it is good for this
        // one run only.
        Call call{unit.parameters, client, state, replies};
        entry->run(call);
    }
    if (replies.empty()) return "";
    // The replies "32" and "1" leave as "32;1" and a newline. A line without replies has already
    // returned an empty string, with no newline.
    std::string reply;
    for (const std::string& r : replies) {
        if (!reply.empty()) reply += ';';
        reply += r;
    }
    return reply + "\n";
}

}  // namespace pelmora::ctl
