/*
 * Turns a CtlFailure thrown by Apply into a return value; other exceptions still pass through.
 */
#include "programs/ProgramLoad.h"

namespace pelmora::ctl {

std::optional<CtlFailure> ProgramLoad::TryApply(const RegisterWrite& write) {
    try {
        Apply(write);
    } catch (const CtlFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

}  // namespace pelmora::ctl
