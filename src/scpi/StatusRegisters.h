#pragma once

// The status system of IEEE 488.2 and SCPI: the standard event status register, the
// OPERation and QUEStionable registers and the status byte they are summarised into.

#include "scpi/ScpiError.h"

namespace pelmora::ctl {

// A SCPI status register: the condition as it stands, the events latched on its rising
// edges until read, and the enable mask of its summary bit.
struct StatusRegister {
    unsigned condition = 0;
    unsigned event = 0;
    unsigned enable = 0;

    void See(unsigned now) {
        event |= now & ~condition;
        condition = now;
    }
    bool Summary() const { return (event & enable) != 0; }
};

// OPERation: the input is on, as the load last reported it.
inline constexpr unsigned kOperationInputOn = 1u << 8;
// QUEStionable: no reading, or the last one older than FETCh answers; the link to the load
// is lost; an input switched on through serve found off without a client's off (the
// load's own protection or its front panel).
inline constexpr unsigned kQuestionableReadingStale = 1u << 9;
inline constexpr unsigned kQuestionableLinkLost = 1u << 10;
inline constexpr unsigned kQuestionableInputOffByLoad = 1u << 11;

// The bits of the status byte.
inline constexpr unsigned kErrorAvailable = 1u << 2;
inline constexpr unsigned kQuestionableSummary = 1u << 3;
inline constexpr unsigned kMessageAvailable = 1u << 4;
inline constexpr unsigned kEventSummary = 1u << 5;
inline constexpr unsigned kMasterSummary = 1u << 6;
inline constexpr unsigned kOperationSummary = 1u << 7;

struct InstrumentStatus {
    ErrorQueue errors;
    unsigned eventStatus = 0;           // *ESR?
    unsigned eventStatusEnable = 0;     // *ESE
    unsigned serviceRequestEnable = 0;  // *SRE
    StatusRegister operation;
    StatusRegister questionable;

    // *STB?; messageAvailable: replies of the line not yet sent.
    unsigned StatusByte(bool messageAvailable) const {
        unsigned status = 0;
        if (!errors.Empty()) status |= kErrorAvailable;
        if (questionable.Summary()) status |= kQuestionableSummary;
        if (messageAvailable) status |= kMessageAvailable;
        if ((eventStatus & eventStatusEnable) != 0) status |= kEventSummary;
        if (operation.Summary()) status |= kOperationSummary;
        if ((status & serviceRequestEnable & ~kMasterSummary) != 0) status |= kMasterSummary;
        return status;
    }
    // *CLS: the queue and the event registers; the enables stay.
    void Clear() {
        errors.Clear();
        eventStatus = 0;
        operation.event = 0;
        questionable.event = 0;
    }
};

}  // namespace pelmora::ctl
