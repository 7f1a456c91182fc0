/*
 * Joins a register's scaled number and its GBK suffix into one display text, unit included.
 */
#include "protocol/RegisterMap.h"

#include "protocol/ReadResponse.h"
#include "protocol/ReadoutValues.h"

namespace pelmora {

GbkText RegisterText(const std::vector<GbkText>& fields, const RegisterDisplay& display) {
    return NumberText(RegisterValue(fields, display.reg), display) + Gbk(display.suffix);
}

}  // namespace pelmora
