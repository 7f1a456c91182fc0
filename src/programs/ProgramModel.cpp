/*
 * Words a step as one short line by testing which kind its variant holds.
 */
#include "programs/ProgramModel.h"

#include "master/SetValues.h"

namespace pelmora::ctl {

std::string StepText(const Step& step) {
    if (const auto* load = std::get_if<LoadStep>(&step.what)) {
        return std::string(SetValueOf(load->mode).name) + " " +
               SetValueText(load->mode, load->raw);
    }
    if (const auto* pulse = std::get_if<PulseStep>(&step.what)) {
        // A pulse has no mode field: both its currents are in constant current, so CC words them.
        return "ir " + SetValueText(RegulationMode::CC, pulse->i1Raw) + " / " +
               SetValueText(RegulationMode::CC, pulse->i2Raw);
    }
    if (std::holds_alternative<RestStep>(step.what)) return "rest";
    if (const auto* profile = std::get_if<ProfileStep>(&step.what)) {
        return "profile " + profile->file + " (" +
               (profile->mode == RegulationMode::CC ? "current" : "power") + ")";
    }
    // Only RepeatStep is left; a new kind without its own branch would read "repeat" too.
    return "repeat";
}

}  // namespace pelmora::ctl
