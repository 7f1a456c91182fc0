/*
 * Builds the help text that explains serve to its user: how it shares the serial line between
 * clients, how it ends, the SCPI commands and errors, and the MQTT control topics. The text is one
 * long string put together on each call, with no state kept between calls. Limits that the server
 * code also uses are read from their constants while the string is built, so those figures follow
 * a change of the constant. Everything else, such as command names, error codes, status bits and
 * topic names, is typed into the text and has to be edited by hand when the behaviour changes.
 */
#include "ctl/ServeHelp.h"

#include "programs/SwitchOff.h"
#include "protocol/ReadingAge.h"
#include "scpi/ClientBuffers.h"
#include "scpi/ScpiError.h"

namespace pelmora::ctl {

namespace {

// "2.4"
std::string SecondsText(std::chrono::milliseconds ms) {
    // Both divisions are on integers, so the text is cut to tenths and not rounded: 2400 ms gives
    // 2 and 400 / 100 = 4, hence "2.4", and 2999 ms gives "2.9", not "3.0". Anything under 100 ms
    // reads "0.0". The remainder is taken before the division by 100, which keeps the second part
    // to one digit. A negative duration would put a minus sign after the point as well, so the
    // argument has to be zero or more. A coarser duration, such as whole seconds, converts to the
    // parameter by itself; a finer one needs an explicit cast.
    return std::to_string(ms.count() / 1000) + "." + std::to_string(ms.count() % 1000 / 100);
}

}  // namespace

// Neighbouring literals are joined by the compiler before any + is applied, so each + needs a
// std::string on one side; the std::to_string and SecondsText calls provide it, and two literals
// with only a + between them would not compile. The units stand in the literals, not in the
// values: kOffConfirmLimit has to count whole seconds for " s" to be true, and kMaxWaitingOutput
// is divided as an integer, so 1536 bytes would read as 1 KiB. Line breaks are placed by hand, so
// a constant that gains digits lengthens its line. The text ends with its own line feed.
std::string ServeDetails() {
    return "serve holds the serial line for its whole life, as its one master, and takes SCPI\n"
           "commands from clients over TCP: one line each, ending in LF, several commands in\n"
           "a line separated by ';'. A reply ends in LF, in 7-bit ASCII. stdout says where it\n"
           "listens (\"listening on 127.0.0.1:5025\"). One request at a time goes on the serial\n"
           "line; a client's lines are carried out in the order sent, a line whole before\n"
           "another client's. Between two exchanges of a line the clients are read again, and\n"
           "another client's line that switches the input off (INP OFF, OUTP OFF, *RST) is\n"
           "carried out there, as is one that needs no exchange (*IDN?, FETCh, SYSTem, STATus),\n"
           "which is answered even while an exchange waits for a silent load.\n"
           "A client's lines received before it closes or half-closes are all carried out and\n"
           "answered; of one that is reset, only its lines that switch the input off.\n"
           "\n"
           "It ends on Ctrl-C or SIGTERM, and an input switched on through it is switched off\n"
           "and confirmed on the way out within " +
           std::to_string(kOffConfirmLimit.count()) +
           " s, the load silent or the device gone (stderr\n"
           "says so when that wait begins; a second signal ends it); status 8 if it cannot be,\n"
           "and the off guard takes over. While such an input is on, an off guard stands by, as\n"
           "for discharge: killed outright (SIGKILL, a crash), serve still leaves it off.\n"
           "\n"
           "SCPI over a raw socket has no authentication: whoever reaches the port can switch\n"
           "the load. It listens on the loopback unless --listen says otherwise; a port\n"
           "beyond it belongs behind a firewall.\n"
           "\n"
           "The commands (short form in capitals, [optional] nodes, any case). A command not\n"
           "starting with ':' or '*' continues the path of the one before: MEAS:VOLT?;CURR?\n"
           "measures the current, MEAS:VOLT:DC?;CURR? is -113, MEAS:VOLT?;:CURR? the set value.\n"
           "  *IDN? *RST (input off) *CLS *ESE *ESE? *ESR? *OPC *OPC? *SRE *SRE? *STB? *WAI\n"
           "  *TST? (0: the load answers)  SYSTem:ERRor[:NEXT]?  SYSTem:ERRor:ALL?\n"
           "  SYSTem:ERRor:COUNt?  SYSTem:VERSion?\n"
           "  STATus:OPERation[:EVENt]?, :CONDition?, :ENABle, :ENABle? (bit 8 input on)\n"
           "  STATus:QUEStionable[:EVENt]?, :CONDition?, :ENABle, :ENABle? (bit 9 reading\n"
           "    stale, 10 link lost, 11 an input switched on through serve found off)\n"
           "  STATus:PRESet\n"
           "  MEASure[:SCALar]:VOLTage[:DC]? V, :CURRent[:DC]? A, :POWer[:DC]? W,\n"
           "    :RESistance? ohm, :TEMPerature? [1|2] degrees Celsius, :CAPacity? Ah,\n"
           "    :ENERgy? Wh, :TIME? s, :ALL? all nine in that order; the measurements of a\n"
           "    line are one reading. READ[:SCALar]:... the same; FETCh[:SCALar]:... the last\n"
           "    reading, no new request, -230 once it is older than " +
           SecondsText(kAgeingAfter) +
           " s (the console's amber)\n"
           "  [SOURce:]FUNCtion CURRent|VOLTage|POWer|RESistance, and ? (alias MODE)\n"
           "  [SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude] <value>|MIN|MAX|DEF, and ?\n"
           "    [MIN|MAX|DEF]; the same for VOLTage, POWer and RESistance; DEF draws least\n"
           "  INPut[:STATe] ON|OFF|<number>, and ? (alias OUTPut)\n"
           "Values: 2.5, 25E-1, 2500mA, 1.2kOHM. Every write is verified as set verifies it. A\n"
           "value outside the load's range or finer than its step is refused (-222), never\n"
           "rounded. The error queue and status registers are the instrument's, not a\n"
           "connection's: a one-shot client reads the error of the one before; stderr names\n"
           "the client of each error. Errors: -102 Syntax error, -104 Data type error, -108\n"
           "Parameter not allowed, -109 Missing parameter, -113 Undefined header, -131 Invalid\n"
           "suffix, -222 Data out of range, -224 Illegal parameter value, -230 Data corrupt or\n"
           "stale (FETCh of no live reading), -300 Device-specific error (the load did not\n"
           "answer, refused or did not confirm, or the device is gone and reopened once a\n"
           "second; the text says which), -350 Queue overflow, -363 Input buffer overrun (a\n"
           "line over " +
           std::to_string(kMaxLine) +
           " bytes). A query that fails has no answer and the line's other queries\n"
           "are answered in order; a line whose only query fails has no reply (end it with\n"
           ";:SYST:ERR? to always get one). The queue holds " +
           std::to_string(ErrorQueue::kCapacity) + " errors.\n"
           "\n"
           "A client that sends more than it reads is dropped once " +
           std::to_string(kMaxWaitingOutput / 1024) + " KiB of replies wait for\n"
           "it. With --mqtt the load is read every interval and published as watch --mqtt\n"
           "publishes it.\n"
           "\n"
           "--mqtt-control takes commands from the broker: PREFIX/<unit>/input/set (ON, OFF),\n"
           ".../mode/set (cc, cv, cw, cr) and .../set_value/set (a number, in the present\n"
           "mode's units), each carried out as its SCPI command with the same checks; an off\n"
           "goes first and what waited before it is dropped; a retained command is not carried\n"
           "out. The states shown are the readings, taken at once after a command; a command\n"
           "not carried out goes to PREFIX/<unit>/error and stderr. Every user of the broker\n"
           "who may publish there controls the load: let its ACL say who may.\n";
}

}  // namespace pelmora::ctl
