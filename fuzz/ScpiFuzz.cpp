// Any bytes from a client, through its buffers and the instrument, against a register bank:
// every reply is one line, the queue stays bounded, and nothing reaches the load that the
// load could not take.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.h"
#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "scpi/ClientBuffers.h"
#include "scpi/Instrument.h"

namespace {

using namespace pelmora::ctl;

// Two register banks in memory: a write that passes Acceptable lands in holding and later reads
// return it, so the commands of one input see each other's settings.
class BankLoad : public LoadAccess {
  public:
    int Unit() const override { return 1; }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) override {
        return kind == RegisterKind::Holding ? holding : input;
    }
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override {
        FUZZ_CHECK(reg < holding.size());
        return holding[reg];
    }
    std::optional<std::string> Write(const RegisterWrite& write) override {
        FUZZ_CHECK(Acceptable(write.reg, write.value));
        holding[write.reg] = write.value;
        return std::nullopt;
    }

  private:
    static bool Acceptable(std::uint8_t reg, std::uint16_t value) {
        // Naming a mode is not enough; a code above 4 fails even if ModeOfCode knows it.
        if (reg == kModeRegister) return ModeOfCode(value).has_value() && value <= 4;
        if (reg == kInputRegister) return value == kInputOn || value == kInputOff;
        // The first mode whose row shows this register sets the limit for the raw value.
        for (const ModeSetValue& m : kModeSetValues) {
            if (SetValueRowOf(m.mode).display.reg == reg) return value <= MaxRaw(m.mode);
        }
        // Registers other than the mode, the input switch and the set values take no write.
        return false;
    }

    // A value's position is its register number, so the order matters.
    RegisterBlock holding{0, 1, 0, 100, 100, 1000, 10, 0, 32768, 1000, 32768, 1000};
    RegisterBlock input{0, 1, 0, 25, 26, 127, 250, 3175, 51, 1234, 7, 90};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BankLoad load;
    Instrument instrument(load, "0");
    ClientState client;
    ClientBuffers buffers;
    buffers.Received({reinterpret_cast<const char*>(data), size});
    while (buffers.HasLine()) {
        const WaitingLine line = buffers.TakeLine();
        FUZZ_CHECK(line.text.size() <= kMaxLine);
        FUZZ_CHECK(line.text.find('\n') == std::string::npos);
        // An overrun line has its size and newline checked but never reaches the instrument.
        if (line.overrun) continue;
        const std::string reply = instrument.Execute(client, line.text);
        // The first newline must be the last character: a reply of 5 bytes needs it at index 4, so
        // a second line or a missing newline fails.
        FUZZ_CHECK(reply.empty() || reply.find('\n') == reply.size() - 1);
        FUZZ_CHECK(client.errors.Size() <= ErrorQueue::kCapacity);
        FUZZ_CHECK(client.eventStatus <= 0xFF && client.StatusByte() <= 0xFF);
    }
    return 0;
}
