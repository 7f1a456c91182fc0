#include "protocol/RegisterMap.h"

#include "protocol/ReadResponse.h"
#include "text/ValueText.h"

namespace pelmora {

GbkText RegisterText(const std::vector<GbkText>& fields, const RegisterDisplay& display) {
    double value = RegisterValue(fields, display.reg);
    if (display.divisor != 1) value /= display.divisor;
    return FixedText(value, display.decimals) + Gbk(display.suffix);
}

}  // namespace pelmora
