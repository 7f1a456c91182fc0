// The IEEE 488.2 common commands, SYSTem and STATus.

#include "master/LoadSession.h"
#include "scpi/CommandTable.h"
#include "scpi/ParameterValues.h"

namespace pelmora::ctl {

namespace {

constexpr std::uint64_t kByteMask = 0xFF;
constexpr std::uint64_t kRegisterMask = 0x7FFF;  // a SCPI status register: 15 bits
// The SCPI version these commands follow.
constexpr const char* kScpiVersion = "1999.0";

// A register value 0 to most, an NRf rounded.
std::optional<unsigned> MaskOf(Call& call, std::uint64_t most) {
    // A value can be refused in two places: by RoundedWhole, or below for being whole but above
    // most. Both name the same range: with most 255, the value 256 queues DataOutOfRange with "0
    // to 255".
    const auto value = RoundedWhole(call.parameters[0]);
    if (const auto* code = std::get_if<ScpiErrorCode>(&value)) {
        call.Fail(*code, *code == ScpiErrorCode::DataOutOfRange ? "0 to " + std::to_string(most) : "");
        return std::nullopt;
    }
    const auto mask = std::get<std::uint64_t>(value);
    if (mask > most) {
        call.Fail(ScpiErrorCode::DataOutOfRange, "0 to " + std::to_string(most));
        return std::nullopt;
    }
    // The callers pass 0x7FFF at most, so the value fits an unsigned.
    return static_cast<unsigned>(mask);
}

InstrumentStatus& Status(Call& call) {
    return call.instrument.status;
}

void Identify(Call& call) {
    call.Reply(call.instrument.identity);
}

// Only the input: a reset must not change a set value a user has chosen.
void Reset(Call& call) {
    if (auto failure = call.Write(InputWrite(false))) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        return;
    }
    // UpdateConditions takes an input that is off while this is still true as switched off by the
    // load, so our own off has to clear it. After a failed write it is left as it was.
    call.instrument.inputOnByUs = false;
}

void ClearStatus(Call& call) {
    Status(call).Clear();
}

void SetEventEnable(Call& call) {
    // A refused parameter leaves the old enable in place; MaskOf has already queued the error.
    if (const auto mask = MaskOf(call, kByteMask)) Status(call).eventStatusEnable = *mask;
}

void QueryEventEnable(Call& call) {
    call.Reply(std::to_string(Status(call).eventStatusEnable));
}

// Reading the register clears it.
void QueryEventStatus(Call& call) {
    call.Reply(std::to_string(Status(call).eventStatus));
    // In "*ESR?;*ESR?" the second reply is therefore 0.
    Status(call).eventStatus = 0;
}

// Commands are carried out one after the other, so each is complete when the next begins.
void OperationComplete(Call& call) {
    Status(call).eventStatus |= kOperationComplete;
}

void QueryOperationComplete(Call& call) {
    // Nothing can be pending when this runs, for the same reason as in OperationComplete, so the
    // answer is a constant.
    call.Reply("1");
}

// There is nothing to wait for, but the entry has to exist: without it *WAI would be reported as
// an undefined header.
void Wait(Call&) {}

void SetServiceEnable(Call& call) {
    // The master summary bit sums up the others and cannot enable itself. It is bit 6 in IEEE
    // 488.2, so *SRE 255 reads back as 191.
    if (const auto mask = MaskOf(call, kByteMask)) Status(call).serviceRequestEnable = *mask & ~kMasterSummary;
}

void QueryServiceEnable(Call& call) {
    call.Reply(std::to_string(Status(call).serviceRequestEnable));
}

void QueryStatusByte(Call& call) {
    // Replies gathered earlier in the same line count as output waiting: "*IDN?;*STB?" passes true
    // here, "*STB?" alone passes false.
    call.Reply(std::to_string(Status(call).StatusByte(!call.replies.empty())));
}

// The self-test is whether the load answers: 0 passed, 1 failed with the reason queued.
void SelfTest(Call& call) {
    // Read through Call, so after a failed read earlier in the line the test fails with that same
    // reason, without asking the load again.
    const auto block = call.ReadBlock(RegisterKind::Holding);
    if (const auto* failure = std::get_if<std::string>(&block)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        call.Reply("1");
        return;
    }
    call.Reply("0");
}

void NextError(Call& call) {
    call.Reply(ScpiErrorLine(Status(call).errors.Pop()));
}

// Every error queued, oldest first, the queue emptied; 0,"No error" when there was none.
void AllErrors(Call& call) {
    // The first Pop stands outside the loop so that an empty queue still gives its one reply. With
    // two errors queued the loop runs once and the reply holds both, parted by a comma.
    std::string all = ScpiErrorLine(Status(call).errors.Pop());
    while (!Status(call).errors.Empty()) all += "," + ScpiErrorLine(Status(call).errors.Pop());
    call.Reply(all);
}

void ErrorCount(Call& call) {
    call.Reply(std::to_string(Status(call).errors.Size()));
}

void Version(Call& call) {
    call.Reply(kScpiVersion);
}

// The register is a template argument, so that each instance is a plain function whose address
// fits CommandEntry::run. Only the event part is cleared by the query; the condition stays.
template <StatusRegister InstrumentStatus::*R>
void QueryEvent(Call& call) {
    StatusRegister& r = Status(call).*R;
    call.Reply(std::to_string(r.event));
    r.event = 0;
}

template <StatusRegister InstrumentStatus::*R>
void QueryCondition(Call& call) {
    // A condition shows the present state, so reading it clears nothing.
    call.Reply(std::to_string((Status(call).*R).condition));
}

template <StatusRegister InstrumentStatus::*R>
void SetEnable(Call& call) {
    if (const auto mask = MaskOf(call, kRegisterMask)) (Status(call).*R).enable = *mask;
}

template <StatusRegister InstrumentStatus::*R>
void QueryEnable(Call& call) {
    call.Reply(std::to_string((Status(call).*R).enable));
}

// The enables of OPERation and QUEStionable back to none, as SCPI presets them.
void Preset(Call& call) {
    // Events and conditions are kept; only the enables change.
    Status(call).operation.enable = 0;
    Status(call).questionable.enable = 0;
}

constexpr auto kOperation = &InstrumentStatus::operation;
constexpr auto kQuestionable = &InstrumentStatus::questionable;
constexpr Reach kNoExchange = Reach::Instrument;

// Execute checks the two numbers, the fewest and the most parameters, before it calls run. MaskOf
// reads parameters[0] unchecked, so an entry whose function uses it needs a minimum of 1. An entry
// that names no Reach, such as *TST?, counts as Reach::Load, which keeps its line from being run
// between exchanges.
constexpr CommandEntry kCommon[] = {
    {"*IDN?", 0, 0, Identify, kNoExchange},
    {"*RST", 0, 0, Reset, Reach::Load, InputEffect::Resets},
    {"*CLS", 0, 0, ClearStatus, kNoExchange},
    {"*ESE", 1, 1, SetEventEnable, kNoExchange},
    {"*ESE?", 0, 0, QueryEventEnable, kNoExchange},
    {"*ESR?", 0, 0, QueryEventStatus, kNoExchange},
    {"*OPC", 0, 0, OperationComplete, kNoExchange},
    {"*OPC?", 0, 0, QueryOperationComplete, kNoExchange},
    {"*SRE", 1, 1, SetServiceEnable, kNoExchange},
    {"*SRE?", 0, 0, QueryServiceEnable, kNoExchange},
    {"*STB?", 0, 0, QueryStatusByte, kNoExchange},
    {"*WAI", 0, 0, Wait, kNoExchange},
    {"*TST?", 0, 0, SelfTest},
    {"SYSTem:ERRor[:NEXT]?", 0, 0, NextError, kNoExchange},
    {"SYSTem:ERRor:ALL?", 0, 0, AllErrors, kNoExchange},
    {"SYSTem:ERRor:COUNt?", 0, 0, ErrorCount, kNoExchange},
    {"SYSTem:VERSion?", 0, 0, Version, kNoExchange},
    {"STATus:OPERation[:EVENt]?", 0, 0, QueryEvent<kOperation>, kNoExchange},
    {"STATus:OPERation:CONDition?", 0, 0, QueryCondition<kOperation>, kNoExchange},
    {"STATus:OPERation:ENABle", 1, 1, SetEnable<kOperation>, kNoExchange},
    {"STATus:OPERation:ENABle?", 0, 0, QueryEnable<kOperation>, kNoExchange},
    {"STATus:QUEStionable[:EVENt]?", 0, 0, QueryEvent<kQuestionable>, kNoExchange},
    {"STATus:QUEStionable:CONDition?", 0, 0, QueryCondition<kQuestionable>, kNoExchange},
    {"STATus:QUEStionable:ENABle", 1, 1, SetEnable<kQuestionable>, kNoExchange},
    {"STATus:QUEStionable:ENABle?", 0, 0, QueryEnable<kQuestionable>, kNoExchange},
    {"STATus:PRESet", 0, 0, Preset, kNoExchange},
};

}  // namespace

std::span<const CommandEntry> CommonCommands() {
    return kCommon;
}

}  // namespace pelmora::ctl
