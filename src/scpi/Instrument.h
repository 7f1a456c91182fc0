#pragma once

// The load as a SCPI instrument: a line from a client in, the reply out. The error queue and
// the status registers are the instrument's, as on a bench instrument, whoever sent the line
// that set them; the load and its last reading are shared. A line is carried out whole
// before the next one, so "CURR 2;CURR?" reads back what it set; only a line that switches
// the input off, or one that needs no exchange with the load, may be carried out between
// two exchanges of another line (BetweenExchanges, MayGoBetweenExchanges).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpi/LoadAccess.h"
#include "scpi/ScpiError.h"
#include "scpi/StatusRegisters.h"

namespace pelmora::ctl {

// The input registers as one reply brought them, and when it arrived.
struct TimedBlock {
    RegisterBlock registers{};
    std::chrono::steady_clock::time_point at;
};

struct InstrumentState {
    LoadAccess& load;
    std::string identity;  // the reply to *IDN?
    std::function<std::chrono::steady_clock::time_point()> now;
    InstrumentStatus status{};
    std::optional<TimedBlock> lastMeasurements{};  // what FETCh answers from
    std::optional<bool> inputOn{};               // as the load last reported it
    // Set before a client's switch-on is sent (a failed one may still have switched it on),
    // cleared once an off is confirmed.
    bool inputOnByUs = false;
    std::function<void()> betweenExchanges{};
    bool inInterlude = false;
    std::function<void(std::string_view client, const ScpiError&)> onError{};
    std::vector<ScpiError>* collected = nullptr;  // the errors of the line being carried out

    // The error to the queue and its class to the event status register.
    void Report(ScpiError error, std::string_view client);
    // The conditions of the status registers as they stand now.
    void UpdateConditions();
};

// Whether the line switches the input off (INPut OFF, OUTPut OFF, *RST): such a line goes
// ahead of the other clients' lines.
bool SwitchesInputOff(std::string_view line);
// Whether the line may be carried out between two exchanges of another line: each of its
// commands either switches the input off or asks the load nothing (*IDN?, FETCh,
// SYSTem:ERRor?). A line that could also switch the input on, or change a set value, waits
// its turn.
bool MayGoBetweenExchanges(std::string_view line);
// Whether carrying the line out asks the load nothing: it may be answered while another
// line's exchange is on the wire.
bool NeedsNoExchange(std::string_view line);

class Instrument {
  public:
    using Clock = std::chrono::steady_clock;

    // version: the program's, for *IDN?.
    Instrument(LoadAccess& load, std::string_view version,
               std::function<Clock::time_point()> now = Clock::now);

    // The reply, ending in a newline, to a line without its line end: the answers of its
    // queries joined by ';'. Empty when nothing in the line asked for an answer. client names
    // the sender in the notes of its errors ("127.0.0.1:40312", "MQTT").
    std::string Execute(std::string_view line, std::string_view client);
    // The same, for a sender that reads no error queue: the errors its line caused, which the
    // queue holds as well, so that SYSTem:ERRor? tells every client what went wrong.
    struct Outcome {
        std::string reply;
        std::vector<ScpiError> errors;
    };
    Outcome ExecuteTellingErrors(std::string_view line, std::string_view client);

    // An error found outside a line's commands (a line too long to take).
    void Report(ScpiError error, std::string_view client) { state.Report(std::move(error), client); }

    // The input register block read outside a client's request (an MQTT poll), for FETCh.
    void Observe(const RegisterBlock& measurements);
    bool InputOnByUs() const { return state.inputOnByUs; }

    // Called before each exchange with the load, not from within itself: the server carries
    // out other clients' urgent lines there.
    void BetweenExchanges(std::function<void()> hook) { state.betweenExchanges = std::move(hook); }
    // Every error queued, with the client that caused it, for the operator's notes.
    void OnError(std::function<void(std::string_view, const ScpiError&)> note) {
        state.onError = std::move(note);
    }

  private:
    InstrumentState state;
};

}  // namespace pelmora::ctl
