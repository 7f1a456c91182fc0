/*
 * Carries out the commands that change one setting of the load. Each builds a RegisterWrite first,
 * then hands it to a shared routine that opens the session, writes with verification and prints
 * the confirmed value.
 */
#include <cstdio>

#include "master/LoadSession.h"
#include "ctl/OptionValues.h"
#include "records/RowSink.h"
#include "master/SetValues.h"
#include "ctl/Subcommands.h"

namespace pelmora::ctl {

namespace {

// The mode is a setting of its own; a quantity such as current is mapped to the mode it belongs
// to, which then decides how the value is checked.
RegisterWrite RequestedWrite(const std::string& what, const std::string& value) {
    if (what == "mode") {
        const auto mode = ModeNamed(value);
        if (!mode) {
            throw CtlFailure(ExitStatus::Usage,
                             "set mode: '" + value + "' is not cc, cv, cw or cr");
        }
        return ModeWrite(*mode);
    }
    const auto mode = ModeOfQuantity(what);
    if (!mode) {
        throw CtlFailure(ExitStatus::Usage, "set: '" + what +
                                                "' is not mode, current, voltage, power or "
                                                "resistance; see pelmora-ctl set --help");
    }
    return SetValueWrite(*mode, CheckedSetValue(*mode, value));
}

void WriteAndReport(const Arguments& args, const RegisterWrite& write) {
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    LoadSession session(device);
    // A failure leaves by exception, so the line below is printed only after a verified write.
    session.WriteVerified(unit, write);
    WriteOut(stdout, "unit " + std::to_string(unit) + ": " + write.name + " is " +
                         write.show(write.value) + ", verified\n");
}

}  // namespace

void RunSet(const Arguments& args) {
    // The write is built before WriteAndReport starts, so a bad name or value throws before the
    // port is opened.
    WriteAndReport(args, RequestedWrite(args.operands[0], args.operands[1]));
}

void RunOn(const Arguments& args) {
    WriteAndReport(args, InputWrite(true));
}

void RunOff(const Arguments& args) {
    WriteAndReport(args, InputWrite(false));
}

}  // namespace pelmora::ctl
