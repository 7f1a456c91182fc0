#pragma once

// The load as a SCPI instrument: a line from a client in, the reply out. Each client has
// its own error queue and status registers; the load and its last reading are shared. A
// line is carried out whole before the next one, whoever sent it, so "CURR 2;CURR?" reads
// back what it set.

#include <optional>
#include <string>
#include <string_view>

#include "scpi/LoadAccess.h"
#include "scpi/ScpiError.h"

namespace pelmora::ctl {

struct ClientState {
    ErrorQueue errors;
    unsigned eventStatus = 0;        // *ESR?
    unsigned eventStatusEnable = 0;  // *ESE
    unsigned serviceRequestEnable = 0;  // *SRE

    // The error to its queue and its class to the event status register.
    void Report(ScpiError error);
    unsigned StatusByte() const;  // *STB?
};

struct InstrumentState {
    LoadAccess& load;
    std::string identity;                          // the reply to *IDN?
    std::optional<RegisterBlock> lastMeasurements;  // what FETCh answers from
    // Set before a client's switch-on is sent (a failed one may still have switched it on),
    // cleared once an off is confirmed.
    bool inputOnByUs = false;
};

// Whether the line switches the input off (INPut OFF, *RST): such a line goes ahead of the
// other clients' lines.
bool SwitchesInputOff(std::string_view line);

class Instrument {
  public:
    // version: the program's, for *IDN?.
    Instrument(LoadAccess& load, std::string_view version);

    // The reply, ending in a newline, to a line without its line end: the answers of its
    // queries joined by ';'. Empty when nothing in the line asked for an answer.
    std::string Execute(ClientState& client, std::string_view line);

    // The input register block read outside a client's request (an MQTT poll), for FETCh.
    void Observe(const RegisterBlock& measurements) { state.lastMeasurements = measurements; }
    bool InputOnByUs() const { return state.inputOnByUs; }

  private:
    InstrumentState state;
};

}  // namespace pelmora::ctl
