#pragma once

// The exit statuses of pelmora-ctl, which scripts rely on: never renumber one.

#include <stdexcept>
#include <string>

namespace pelmora::ctl {

enum class ExitStatus : int {
    Done = 0,
    OutputFailed = 1,     // stdout or a file named on the command line could not be written
    Usage = 2,            // the command cannot be carried out as given; nothing was written
    CannotOpen = 3,       // the port is missing, held or not permitted
    NoAnswer = 4,         // the load did not answer, or answered garbled: after a write, its
                          // state is unknown
    ExceptionReply = 5,   // the load answered with a Modbus exception
    VerifyFailed = 6,     // a write's read-back differs from what was asked
    Interrupted = 7,      // a discharge ended by a signal, the input switched off
    OffNotConfirmed = 8,  // the input may still be on
    BrokerRefused = 9,    // the MQTT broker refused in a way that waiting cannot heal
    GuardStopped = 10,    // a guard ended the run before its program did; the input is off
};

// An error that ends the program: one line for stderr and the status to exit with.
struct CtlFailure : std::runtime_error {
    CtlFailure(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status(status) {}
    ExitStatus status;
};

}  // namespace pelmora::ctl
