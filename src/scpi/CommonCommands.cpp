// The IEEE 488.2 common commands and the SYSTem subsystem.

#include "master/LoadSession.h"
#include "scpi/CommandTable.h"
#include "scpi/ParameterValues.h"

namespace pelmora::ctl {

namespace {

constexpr std::uint64_t kRegisterMask = 0xFF;
constexpr unsigned kMasterSummaryBit = 1u << 6;
// The SCPI version these commands follow.
constexpr const char* kScpiVersion = "1999.0";

// An 8-bit register value, 0 to 255.
std::optional<unsigned> MaskOf(Call& call) {
    const auto steps = StepsOf(call.parameters[0], {}, 0);
    if (const auto* code = std::get_if<ScpiErrorCode>(&steps)) {
        call.Fail(*code);
        return std::nullopt;
    }
    const auto value = std::get<std::uint64_t>(steps);
    if (value > kRegisterMask) {
        call.Fail(ScpiErrorCode::DataOutOfRange, "0 to 255");
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

void Identify(Call& call) {
    call.Reply(call.instrument.identity);
}

// Only the input: a reset must not change a set value a user has chosen.
void Reset(Call& call) {
    if (auto failure = call.instrument.load.Write(InputWrite(false))) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        return;
    }
    call.instrument.inputOnByUs = false;
}

void ClearStatus(Call& call) {
    call.client.errors.Clear();
    call.client.eventStatus = 0;
}

void SetEventEnable(Call& call) {
    if (const auto mask = MaskOf(call)) call.client.eventStatusEnable = *mask;
}

void QueryEventEnable(Call& call) {
    call.Reply(std::to_string(call.client.eventStatusEnable));
}

// Reading the register clears it.
void QueryEventStatus(Call& call) {
    call.Reply(std::to_string(call.client.eventStatus));
    call.client.eventStatus = 0;
}

// Commands are carried out one after the other, so each is complete when the next begins.
void OperationComplete(Call& call) {
    call.client.eventStatus |= kOperationComplete;
}

void QueryOperationComplete(Call& call) {
    call.Reply("1");
}

void Wait(Call&) {}

void SetServiceEnable(Call& call) {
    if (const auto mask = MaskOf(call)) call.client.serviceRequestEnable = *mask & ~kMasterSummaryBit;
}

void QueryServiceEnable(Call& call) {
    call.Reply(std::to_string(call.client.serviceRequestEnable));
}

void QueryStatusByte(Call& call) {
    call.Reply(std::to_string(call.client.StatusByte()));
}

// The self-test is whether the load answers: 0 passed, 1 failed with the reason queued.
void SelfTest(Call& call) {
    const auto block = call.instrument.load.ReadBlock(RegisterKind::Holding);
    if (const auto* failure = std::get_if<std::string>(&block)) {
        call.Fail(ScpiErrorCode::DeviceSpecific, *failure);
        call.Reply("1");
        return;
    }
    call.Reply("0");
}

void NextError(Call& call) {
    call.Reply(ScpiErrorLine(call.client.errors.Pop()));
}

void ErrorCount(Call& call) {
    call.Reply(std::to_string(call.client.errors.Size()));
}

void Version(Call& call) {
    call.Reply(kScpiVersion);
}

constexpr CommandEntry kCommon[] = {
    {"*IDN?", 0, 0, Identify},
    {"*RST", 0, 0, Reset},
    {"*CLS", 0, 0, ClearStatus},
    {"*ESE", 1, 1, SetEventEnable},
    {"*ESE?", 0, 0, QueryEventEnable},
    {"*ESR?", 0, 0, QueryEventStatus},
    {"*OPC", 0, 0, OperationComplete},
    {"*OPC?", 0, 0, QueryOperationComplete},
    {"*SRE", 1, 1, SetServiceEnable},
    {"*SRE?", 0, 0, QueryServiceEnable},
    {"*STB?", 0, 0, QueryStatusByte},
    {"*WAI", 0, 0, Wait},
    {"*TST?", 0, 0, SelfTest},
    {"SYSTem:ERRor[:NEXT]?", 0, 0, NextError},
    {"SYSTem:ERRor:COUNt?", 0, 0, ErrorCount},
    {"SYSTem:VERSion?", 0, 0, Version},
};

}  // namespace

std::span<const CommandEntry> CommonCommands() {
    return kCommon;
}

}  // namespace pelmora::ctl
