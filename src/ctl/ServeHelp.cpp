#include "ctl/ServeHelp.h"

#include "scpi/ClientBuffers.h"
#include "scpi/ScpiError.h"

namespace pelmora::ctl {

std::string ServeDetails() {
    return "serve holds the serial line for its whole life, as its one master, and takes SCPI\n"
           "commands from clients over TCP: one line each, ending in LF, several commands in\n"
           "a line separated by ';'. A reply ends in LF. stdout says where it listens\n"
           "(\"listening on 127.0.0.1:5025\"). One request at a time goes on the serial line; a\n"
           "client's lines are carried out in the order sent, a line whole before another\n"
           "client's; a line that switches the input off (INP OFF, *RST) goes ahead of the\n"
           "other clients' waiting lines. It ends on Ctrl-C or SIGTERM, and an input switched\n"
           "on through it is switched off and confirmed on the way out (status 8 if it cannot\n"
           "be). While such an input is on, an off guard stands by, as for discharge: killed\n"
           "outright (SIGKILL, a crash), serve still leaves it off.\n"
           "\n"
           "SCPI over a raw socket has no authentication: whoever reaches the port can switch\n"
           "the load. It listens on the loopback unless --listen says otherwise; a port\n"
           "beyond it belongs behind a firewall.\n"
           "\n"
           "The commands (short form in capitals, [optional] nodes, any case):\n"
           "  *IDN? *RST (input off) *CLS *ESE *ESE? *ESR? *OPC *OPC? *SRE *SRE? *STB? *WAI\n"
           "  *TST? (0: the load answers)  SYSTem:ERRor[:NEXT]?  SYSTem:ERRor:COUNt?\n"
           "  SYSTem:VERSion?\n"
           "  MEASure[:SCALar]:VOLTage[:DC]? V, :CURRent[:DC]? A, :POWer[:DC]? W,\n"
           "    :RESistance? ohm, :TEMPerature? [1|2] degrees Celsius, :CAPacity? Ah,\n"
           "    :ENERgy? Wh, :TIME? s; FETCh[:SCALar]:... the last reading, no new request\n"
           "  [SOURce:]FUNCtion CURRent|VOLTage|POWer|RESistance, and ? (alias MODE)\n"
           "  [SOURce:]CURRent[:LEVel][:IMMediate][:AMPLitude] <value>|MIN|MAX, and ? [MIN|MAX];\n"
           "    the same for VOLTage, POWer and RESistance\n"
           "  INPut[:STATe] ON|OFF|1|0, and ?\n"
           "Values: 2.5, 25E-1, 2500mA, 1.2kOHM. Every write is verified as set verifies it. A\n"
           "value outside the load's range or finer than its step is refused (-222), never\n"
           "rounded. Errors go to the client's own queue, read with SYSTem:ERRor?: -102 Syntax\n"
           "error, -104 Data type error, -108 Parameter not allowed, -109 Missing parameter,\n"
           "-113 Undefined header, -131 Invalid suffix, -222 Data out of range, -224 Illegal\n"
           "parameter value, -230 Data corrupt or stale (FETCh before any reading), -300\n"
           "Device-specific error (the load did not answer, refused or did not confirm; the\n"
           "text says which), -350 Queue overflow, -363 Input buffer overrun (a line over " +
           std::to_string(kMaxLine) +
           "\nbytes). A query that fails has no answer; a client's queue holds " +
           std::to_string(ErrorQueue::kCapacity) + " errors.\n"
           "\n"
           "A client that sends more than it reads is dropped once " +
           std::to_string(kMaxWaitingOutput / 1024) + " KiB of replies wait for\n"
           "it; one that disconnects has the line being carried out finished and nothing after\n"
           "it done. With --mqtt the load is read every interval and published as watch --mqtt\n"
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
