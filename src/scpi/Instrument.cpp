/*
 * Carries out program lines against the load and keeps the instrument's status. Execute splits a
 * line into units, finds the CommandEntry for each, checks the parameter count and runs it with a
 * Call; the Calls of a line share one LineContext and one list of replies. Errors go through
 * Report, and UpdateConditions renews the status conditions around the commands. The predicates on
 * a line use the same split and lookup but carry nothing out, so a caller can decide beforehand
 * when the line may run.
 */
#include "scpi/Instrument.h"

#include <utility>

#include "master/LoadIdentity.h"
#include "master/LoadRegisters.h"
#include "protocol/ReadingAge.h"
#include "scpi/CommandTable.h"
#include "scpi/HeaderPattern.h"
#include "scpi/ParameterValues.h"
#include "scpi/ProgramLine.h"

namespace pelmora::ctl {

namespace {

const CommandEntry* EntryFor(std::string_view header) {
    // The first match wins, common commands before load commands, so a later pattern that matches
    // the same header would not be reached.
    for (const auto table : {CommonCommands(), LoadCommands()}) {
        for (const CommandEntry& entry : table) {
            if (HeaderMatches(entry.pattern, header)) return &entry;
        }
    }
    return nullptr;
}

// A header that continues the path of the one before it is looked up in that path only:
// after "MEAS:VOLT:DC?", "CURR?" is "MEAS:VOLT:CURR?", never the set value at the root.
const CommandEntry* EntryFor(const ProgramUnit& unit) {
    return EntryFor(unit.continued.empty() ? unit.header : unit.continued);
}

bool SwitchesOff(const ProgramUnit& unit, const CommandEntry& entry) {
    switch (entry.input) {
        case InputEffect::Resets:
            return true;
        case InputEffect::Sets:
            // ON, a value that is no boolean, or any number of parameters but one does not count
            // as an off.
            return unit.parameters.size() == 1 && BooleanOf(unit.parameters[0]) == false;
        case InputEffect::None:
            break;
    }
    return false;
}

}  // namespace

bool SwitchesInputOff(std::string_view line) {
    for (const ProgramUnit& unit : SplitProgramLine(line)) {
        if (!unit.wellFormed) continue;
        const CommandEntry* entry = EntryFor(unit);
        // One off anywhere in the line is enough, whatever stands before or after it.
        if (entry != nullptr && SwitchesOff(unit, *entry)) return true;
    }
    return false;
}

bool NeedsNoExchange(std::string_view line) {
    for (const ProgramUnit& unit : SplitProgramLine(line)) {
        // Malformed units and unknown headers only queue an error in Execute, so they do not make
        // a line need the load.
        if (!unit.wellFormed) continue;
        const CommandEntry* entry = EntryFor(unit);
        if (entry != nullptr && entry->reach == Reach::Load) return false;
    }
    return true;
}

bool MayGoBetweenExchanges(std::string_view line) {
    for (const ProgramUnit& unit : SplitProgramLine(line)) {
        if (!unit.wellFormed) continue;
        const CommandEntry* entry = EntryFor(unit);
        // A switch-off is let through although it needs an exchange: "*IDN?;*RST" may go, while
        // "*RST;*TST?" may not, because *TST? asks the load and switches nothing off.
        if (entry != nullptr && entry->reach == Reach::Load && !SwitchesOff(unit, *entry)) return false;
    }
    return true;
}

void InstrumentState::Report(ScpiError error, std::string_view client) {
    status.eventStatus |= EventBitOf(error.code);
    if (onError) onError(client, error);
    if (collected != nullptr) collected->push_back(error);
    // Last, because the queue takes the error by move; the hook and the collector need it intact.
    status.errors.Push(std::move(error));
}

void InstrumentState::UpdateConditions() {
    // An unknown input state counts neither as on here nor as off for kQuestionableInputOffByLoad
    // below.
    status.operation.See(inputOn == true ? kOperationInputOn : 0);
    unsigned questionable = 0;
    const auto age = lastMeasurements ? std::optional(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            now() - lastMeasurements->at))
                                      : std::nullopt;
    if (LookOfAge(age) != ReadingLook::Live) questionable |= kQuestionableReadingStale;
    if (load.LinkDown()) questionable |= kQuestionableLinkLost;
    if (inputOnByUs && inputOn == false) questionable |= kQuestionableInputOffByLoad;
    status.questionable.See(questionable);
}

Instrument::Instrument(LoadAccess& load, std::string_view version,
                       std::function<Clock::time_point()> now)
    : state{.load = load,
            .identity = std::string(kMakerName) + "," + std::string(kModelName) + ",unit " +
                        std::to_string(load.Unit()) + "," + std::string(version),
            .now = std::move(now)} {}

void Instrument::Observe(const RegisterBlock& measurements) {
    // A reading taken outside a command renews the same state as Call::Measurements does, so its
    // age counts from here.
    state.lastMeasurements = TimedBlock{measurements, state.now()};
    state.inputOn = InputStateOf(measurements[kInputRegister]);
    state.UpdateConditions();
}

std::string Instrument::Execute(std::string_view line, std::string_view client) {
    LineContext context{client, std::nullopt, std::nullopt};
    std::vector<std::string> replies;
    // The age of the last reading grows without any command, so the conditions are renewed before
    // the first unit, which may be a status query.
    state.UpdateConditions();
    for (const ProgramUnit& unit : SplitProgramLine(line)) {
        if (!unit.wellFormed) {
            state.Report({ScpiErrorCode::Syntax, ""}, client);
            // A refused unit does not end the line: the units after it are still carried out.
            continue;
        }
        const CommandEntry* entry = EntryFor(unit);
        if (entry == nullptr) {
            state.Report({ScpiErrorCode::UndefinedHeader, ""}, client);
            continue;
        }
        if (unit.parameters.size() > entry->maxParameters) {
            state.Report({ScpiErrorCode::ParameterNotAllowed, ""}, client);
            continue;
        }
        if (unit.parameters.size() < entry->minParameters) {
            state.Report({ScpiErrorCode::MissingParameter, ""}, client);
            continue;
        }
        Call call{unit.parameters, state, context, replies};
        entry->run(call);
        // Renewed after each command, so that a status query later in the line sees what this one
        // changed.
        state.UpdateConditions();
    }
    // A line without replies sends nothing at all, not even a line end.
    if (replies.empty()) return "";
    std::string reply;
    // With an event enable of 32, "*ESE?;*OPC?" gives "32;1" and a line end.
    for (const std::string& r : replies) {
        if (!reply.empty()) reply += ';';
        reply += r;
    }
    return reply + "\n";
}

// The errors handed back are copies: Report also queues them, so SYSTem:ERRor? can still read
// them.
Instrument::Outcome Instrument::ExecuteTellingErrors(std::string_view line, std::string_view client) {
    Outcome outcome;
    std::vector<ScpiError>* const outer = std::exchange(state.collected, &outcome.errors);
    outcome.reply = Execute(line, client);
    state.collected = outer;
    return outcome;
}

}  // namespace pelmora::ctl
