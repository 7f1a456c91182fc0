/*
 * Carries out reads and verified writes on one load and turns their failures into a sentence and
 * an exit status. The commands' exchanges pass through Read and Write, which report a lost link
 * while no master is held. Calibration values seen in holding reads and verified writes form a
 * fingerprint of the load, and a reopened device is kept only if it matches. After a loss,
 * ReleaseIfLost may come first to free the device; ReopenIfLost is then repeated until it returns
 * true.
 */
#include "master/LoadSession.h"

#include <algorithm>
#include <cerrno>

#include "master/LoadRegisters.h"
#include "master/SetValues.h"

namespace pelmora::ctl {

namespace {

std::string KindText(RegisterKind kind) {
    return kind == RegisterKind::Holding ? "holding" : "input";
}

std::string WriteText(const RegisterWrite& w) {
    return "the write of " + w.show(w.value) + " to " + w.name + " (register " +
           std::to_string(w.reg) + ")";
}

std::string AdviceForException(int code) {
    // In Modbus, codes 1 and 2 refuse the function or the address and 3 the value, while 5 and 6
    // mean the device is still busy, so only those two suggest waiting.
    switch (code) {
        case 1:
        case 2:
            return "check that this is the load you meant (--unit)";
        case 3:
            return "check that the value suits this load";
        case 5:
        case 6:
            return "try again in a moment";
        default:
            return "check the load";
    }
}

std::string AdviceFor(const ExchangeError& error) {
    switch (error.kind) {
        case ExchangeFailure::NoAnswer:
            return "check the cable, the unit address (--unit) and that the load is switched on";
        case ExchangeFailure::Exception:
            return AdviceForException(error.exceptionCode);
        case ExchangeFailure::LinkLost:
            return "check the cable and the adapter, then start again";
        case ExchangeFailure::EchoMismatch:
            return "check the load and try again";
    }
    // The switch has no default, so a compiler can warn when a new kind lacks its advice; this
    // line serves only a value outside the enum.
    return "";
}

// A verifying read may be asked more often than a plain one: without it the load's state is
// unknown, which is worse than the wait.
constexpr int kReadBackAttempts = 4;

// What is known of the load after a write that no read-back could verify.
CtlFailure WithUnknownState(const CtlFailure& failure, const RegisterWrite& w) {
    // The first failure's status is kept: a read-back without an answer still exits with NoAnswer,
    // not VerifyFailed.
    std::string text = std::string(failure.what()) + "; the load's state is unknown";
    if (w.reg == kInputRegister && w.value == kInputOn) text += ", the input may be on";
    return CtlFailure(failure.status, text);
}

// A write whose echo never came back intact, for the words of what followed it.
std::string EchoText(const std::optional<ExchangeError>& written) {
    // An intact echo adds no words, so callers can append the result without a check.
    if (!written) return "";
    if (written->kind == ExchangeFailure::EchoMismatch) {
        return " (its reply echoed register " + std::to_string(written->echoedRegister) + " = " +
               std::to_string(written->echoedValue) + ")";
    }
    return " (its echo was lost, sent " + std::to_string(written->attempts) + " times)";
}

ExitStatus StatusFor(ExchangeFailure kind) {
    switch (kind) {
        case ExchangeFailure::Exception:
            return ExitStatus::ExceptionReply;
        case ExchangeFailure::EchoMismatch:
            return ExitStatus::VerifyFailed;
        case ExchangeFailure::NoAnswer:
        case ExchangeFailure::LinkLost:
            break;
    }
    // A lost link shares the status of silence, so a script sees 4 for both; only the message
    // tells them apart.
    return ExitStatus::NoAnswer;
}

std::string VerbFor(ExchangeFailure kind) {
    switch (kind) {
        case ExchangeFailure::NoAnswer:
            return "did not answer";
        case ExchangeFailure::Exception:
            return "refused";
        case ExchangeFailure::EchoMismatch:
            return "did not confirm";
        case ExchangeFailure::LinkLost:
            break;
    }
    return "was lost during";
}

}  // namespace

RegisterWrite ModeWrite(RegulationMode mode) {
    return {kModeRegister, static_cast<std::uint16_t>(mode), "the mode", [](std::uint16_t raw) {
                // The function also words the value read back, which may be a code that no mode
                // has; that is shown as its number.
                const auto m = ModeOfCode(raw);
                return m ? std::string(SetValueOf(*m).name) : "code " + std::to_string(raw);
            }};
}

RegisterWrite SetValueWrite(RegulationMode mode, std::uint16_t raw) {
    // The mode selects the register and is captured by value, because the function is called after
    // this one has returned.
    return {SetValueRowOf(mode).display.reg, raw,
            "the " + std::string(SetValueOf(mode).quantity) + " set value",
            [mode](std::uint16_t v) { return SetValueText(mode, v); }};
}

RegisterWrite InputWrite(bool on) {
    return {kInputRegister, on ? kInputOn : kInputOff, "the input", [](std::uint16_t raw) {
                // A read-back other than 0 or 1 must not pass for on or off: 7 becomes "state 7".
                if (raw == kInputOn) return std::string("on");
                if (raw == kInputOff) return std::string("off");
                return "state " + std::to_string(raw);
            }};
}

RegisterWrite RawWrite(std::uint8_t reg, std::uint16_t value, std::string name) {
    // No scaling is applied here: 1050 is shown as "1050", not as "10.50 A".
    return {reg, value, std::move(name), [](std::uint16_t raw) { return std::to_string(raw); }};
}

// path is initialised from deviceOrigin, so deviceOrigin must stay declared before it in the
// class: members are initialised in that order.
LoadSession::LoadSession(const std::string& named)
    : deviceOrigin(OriginOf(named)), path(deviceOrigin.opened) {
    auto opened = ModbusMaster::Open(path);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        throw CtlFailure(ExitStatus::CannotOpen, DescribeOpenFailure(*failure));
    }
    master = std::move(std::get<std::unique_ptr<ModbusMaster>>(opened));
}

// With master null, Lost stays true until a reopen succeeds. A device that is still up is left
// alone.
void LoadSession::ReleaseIfLost() {
    // An adapter held open while it re-enumerates cannot have its old name back.
    if (Lost()) master.reset();
}

bool LoadSession::ReopenIfLost() {
    // A link that is up counts as success, so a caller need not ask Lost first.
    if (!Lost()) return true;
    // Needed even without an earlier ReleaseIfLost: the old node has to be let go before the
    // device is looked for. Resetting an empty master does nothing.
    master.reset();
    // Cleared for each attempt, so the flag speaks only of the latest one.
    anotherDevice = false;
    const auto where = WhereNow(deviceOrigin);
    if (!where) {
        // Nothing was opened, so there is no failure to pass on and one is composed as a missing
        // device. A port named through a link is told by the link's name, since what the link
        // leads to may change.
        reopenFailure = DescribeOpenFailure(
            {OpenFailureReason::NoSuchDevice,
             deviceOrigin.viaLink ? deviceOrigin.named : deviceOrigin.opened, ENOENT, {}});
        return false;
    }
    // A device that comes back is a new node, which the dead descriptor's lock does not hold.
    auto opened = ModbusMaster::Open(*where);
    // master stays null here, so the session remains lost and the next call starts over.
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        reopenFailure = DescribeOpenFailure(*failure);
        return false;
    }
    master = std::move(std::get<std::unique_ptr<ModbusMaster>>(opened));
    // SameLoad reads through master, so the new one must already be in place. On a mismatch it is
    // dropped before returning, which keeps later writes from reaching the wrong device.
    if (!SameLoad()) {
        master.reset();
        anotherDevice = true;
        reopenFailure = AnotherDeviceText(*where);
        return false;
    }
    // Changed only on success: while attempts fail, device() keeps naming the place where the load
    // was last held.
    path = *where;
    reopenFailure.reset();
    return true;
}

bool LoadSession::SameLoad() {
    // Without a fingerprint there is nothing to compare, and the device found is accepted.
    if (!load) return true;
    const auto read = master->Read(load->unit, RegisterKind::Holding, kFirstCalibrationRegister,
                                   static_cast<int>(load->calibration.size()));
    const auto* values = std::get_if<std::vector<std::uint16_t>>(&read);
    // A failed read counts as no match, so a device that does not answer is not taken for the
    // load. The four-iterator form of equal also returns false when the lengths differ.
    return values != nullptr && std::equal(values->begin(), values->end(),
                                            load->calibration.begin(), load->calibration.end());
}

void LoadSession::RememberLoad(int unit, const std::vector<std::uint16_t>& holding, int first) {
    // The fingerprint belongs to the unit it was first made from; other units on the same line
    // neither replace nor alter it.
    if (load && load->unit != unit) return;
    // Changes go to a copy, so load stays as it was unless the last line accepts them.
    LoadFingerprint now = load.value_or(LoadFingerprint{unit, {}});
    bool any = false;
    for (std::size_t i = 0; i < holding.size(); ++i) {
        const int reg = first + static_cast<int>(i);
        // The distance from the first calibration register: 0 is the first slot, and a negative or
        // too large one is a register of another use, which is skipped.
        const int slot = reg - kFirstCalibrationRegister;
        if (slot < 0 || slot >= static_cast<int>(now.calibration.size())) continue;
        now.calibration[static_cast<std::size_t>(slot)] = holding[i];
        any = true;
    }
    // Only a read of all four makes a fingerprint; later ones keep it true to our own writes.
    const bool whole = first <= kFirstCalibrationRegister &&
                       first + static_cast<int>(holding.size()) >=
                           kFirstCalibrationRegister + static_cast<int>(now.calibration.size());
    // One calibration value with no fingerprint before it is dropped. Stored, it would leave the
    // other slots at zero, and the same load would then fail SameLoad after a reopen.
    if (any && (load || whole)) load = now;
}

LoadSession::ReadResult LoadSession::Read(int unit, RegisterKind kind, int first, int count,
                                          int attempts) {
    // A device that was let go gives the same kind of error as one that vanished during an
    // exchange, so callers handle both alike.
    if (!master) return ExchangeError{ExchangeFailure::LinkLost, ENODEV};
    return master->Read(unit, kind, first, count, attempts);
}

std::optional<ExchangeError> LoadSession::Write(int unit, int reg, std::uint16_t value) {
    if (!master) return ExchangeError{ExchangeFailure::LinkLost, ENODEV};
    return master->Write(unit, reg, value);
}

// Builds one line such as "/dev/ttyUSB0: unit 1 did not answer the read of the input registers",
// followed by the error in brackets and the advice. For a lost link the subject becomes "the link
// to unit 1", to suit the verb "was lost during".
CtlFailure LoadSession::FailureOf(const ExchangeError& error, int unit,
                                  const std::string& request) const {
    const std::string who = error.kind == ExchangeFailure::LinkLost
                                ? "the link to unit " + std::to_string(unit)
                                : "unit " + std::to_string(unit);
    return CtlFailure(StatusFor(error.kind), device() + ": " + who + " " + VerbFor(error.kind) +
                                                 " " + request + " (" + ExchangeErrorText(error) +
                                                 "); " + AdviceFor(error));
}

std::variant<RegisterBlock, ExchangeError> LoadSession::TryReadBlock(int unit, RegisterKind kind) {
    auto result = Read(unit, kind, 0, kBlockSize);
    if (auto* error = std::get_if<ExchangeError>(&result)) return *error;
    const auto& values = std::get<std::vector<std::uint16_t>>(result);
    // Only holding registers carry the calibration; input values at the same numbers would spoil
    // the fingerprint.
    if (kind == RegisterKind::Holding) RememberLoad(unit, values, 0);
    RegisterBlock block{};
    // The block has 12 places, as many as kBlockSize asks for; raising one without the other would
    // break this copy.
    std::copy(values.begin(), values.end(), block.begin());
    return block;
}

RegisterBlock LoadSession::ReadBlock(int unit, RegisterKind kind) {
    auto result = TryReadBlock(unit, kind);
    if (auto* error = std::get_if<ExchangeError>(&result)) {
        throw FailureOf(*error, unit, "the read of the " + KindText(kind) + " registers");
    }
    return std::get<RegisterBlock>(result);
}

std::uint16_t LoadSession::ReadHolding(int unit, std::uint8_t reg) {
    auto result = Read(unit, RegisterKind::Holding, reg, 1);
    if (auto* error = std::get_if<ExchangeError>(&result)) {
        throw FailureOf(*error, unit, "the read of holding register " + std::to_string(reg));
    }
    // Relies on a successful read of one register giving one value, as front() on an empty vector
    // is undefined.
    return std::get<std::vector<std::uint16_t>>(result).front();
}

void LoadSession::WriteVerified(int unit, const RegisterWrite& w) {
    const auto written = Write(unit, w.reg, w.value);
    // The load refused: it holds what it held. A lost device cannot be read back.
    if (written && written->kind == ExchangeFailure::Exception) {
        throw FailureOf(*written, unit, WriteText(w));
    }
    if (written && written->kind == ExchangeFailure::LinkLost) {
        throw WithUnknownState(FailureOf(*written, unit, WriteText(w)), w);
    }
    // Whatever became of the echo, the register itself says what the load holds now.
    auto readBack = Read(unit, RegisterKind::Holding, w.reg, 1, kReadBackAttempts);
    if (auto* error = std::get_if<ExchangeError>(&readBack)) {
        // Names both steps and the fate of the echo, so one line tells whether the write itself
        // had been answered.
        const std::string request = "the read-back of " + w.name + " (register " +
                                    std::to_string(w.reg) + ") after " + WriteText(w) +
                                    EchoText(written);
        throw WithUnknownState(FailureOf(*error, unit, request), w);
    }
    const std::uint16_t held = std::get<std::vector<std::uint16_t>>(readBack).front();
    // The value held decides, not the echo: with 1050 asked for and 1050 held, a write whose echo
    // was lost still succeeds. With 1000 held it fails, and the message shows both values.
    if (held != w.value) {
        throw CtlFailure(ExitStatus::VerifyFailed,
                         device() + ": unit " + std::to_string(unit) + " was asked for " +
                             w.show(w.value) + " in " + w.name + " (register " +
                             std::to_string(w.reg) + ") and holds " + w.show(held) +
                             EchoText(written) +
                             "; the load may limit it: check the load and try again");
    }
    // After a verified calibration write the fingerprint must follow, or ReopenIfLost would reject
    // the very same load. For registers outside the calibration this changes nothing.
    RememberLoad(unit, {held}, w.reg);
}

std::optional<CtlFailure> LoadSession::TryWriteVerified(int unit, const RegisterWrite& w) {
    try {
        WriteVerified(unit, w);
    } catch (const CtlFailure& failure) {
        // Only CtlFailure becomes a return value; other exceptions still pass to the caller.
        return failure;
    }
    return std::nullopt;
}

Reading LoadSession::ReadUnit(int unit) {
    Reading reading;
    // Taken before the exchanges, so time-outs and repeats do not shift the reading's time.
    reading.time = std::chrono::system_clock::now();
    reading.unit = unit;
    // Fills either the block or its error, so for a block that was asked for exactly one of the
    // two is set.
    const auto readInto = [&](RegisterKind kind, std::optional<RegisterBlock>& block,
                              std::optional<ExchangeError>& error) {
        auto result = TryReadBlock(unit, kind);
        if (auto* e = std::get_if<ExchangeError>(&result)) {
            error = *e;
        } else {
            block = std::get<RegisterBlock>(result);
        }
    };
    readInto(RegisterKind::Holding, reading.settings, reading.settingsError);
    // A unit that sent not a byte is not there: asking it for the other block would cost a
    // second time-out, and the units after it on the line would wait for that too.
    // A device that went away has no second block to give either.
    if (reading.settingsError && (IsSilence(*reading.settingsError) || Lost())) return reading;
    // Reached also when the first read was refused or garbled, since the unit is there and may
    // still give its measurements. After the early return above, neither measurements nor
    // measurementsError is set, which means this block was not asked for.
    readInto(RegisterKind::Input, reading.measurements, reading.measurementsError);
    return reading;
}

}  // namespace pelmora::ctl
