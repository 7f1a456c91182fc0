// The reply check and the register decode on any bytes and any field texts.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "protocol/Crc.h"
#include "protocol/ReadResponse.h"
#include "protocol/RegisterMap.h"
#include "text/ValueText.h"

namespace {

// The fault a dropped reply is counted under: the length first, then the CRC, which a
// corrupted address byte breaks too, and only then the address.
pelmora::ReplyCheck Fault(const std::vector<std::uint8_t>& bytes) {
    using pelmora::ReplyCheck;
    if (bytes.size() != static_cast<std::size_t>(pelmora::ResponseLength)) {
        return ReplyCheck::WrongLength;
    }
    const std::uint16_t crc = pelmora::ModbusCrc16(std::span(bytes).first(bytes.size() - 2));
    if (bytes[bytes.size() - 2] != (crc & 0xFF) || bytes[bytes.size() - 1] != (crc >> 8)) {
        return ReplyCheck::BadCrc;
    }
    return bytes[0] == pelmora::kLoadUnit ? ReplyCheck::Verified : ReplyCheck::OtherUnit;
}

bool Trusted(const std::vector<std::uint8_t>& bytes) {
    return Fault(bytes) == pelmora::ReplyCheck::Verified;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto n = input.ConsumeIntegral<std::int32_t>();
    const bool signIt = input.ConsumeBool();
    std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(input.remaining_bytes());
    // Replies that carry their CRC, so that the trusted side is reached too.
    if (signIt && bytes.size() >= 2) {
        bytes.resize(bytes.size() - 2);
        bytes = pelmora::WithCrc(bytes);
    }
    FUZZ_CHECK(pelmora::IsVerifiedResponse(bytes) == Trusted(bytes));
    FUZZ_CHECK(pelmora::CheckResponse(bytes) == Fault(bytes));

    // The decode reads fields by position from texts that need not be numbers at all.
    const std::vector<pelmora::GbkText> fields =
        pelmora::SplitText(pelmora::GbkText(bytes.begin(), bytes.end()), ",");
    const double value = pelmora::RegisterValue(fields, n);
    FUZZ_CHECK(std::isfinite(value));
    if (n < 0 || n >= pelmora::kRegistersPerBlock) FUZZ_CHECK(value == 0);
    for (const pelmora::RegisterDisplay& display : pelmora::kMeasurementReadouts) {
        FUZZ_CHECK(!pelmora::RegisterText(fields, display).empty());
    }
    return 0;
}
