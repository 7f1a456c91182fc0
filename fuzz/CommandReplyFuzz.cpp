// The judgement of what came back to a write, on any request and any bytes after it.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "protocol/CommandReply.h"
#include "protocol/Crc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // A request as the console builds one: six bytes and their CRC.
    std::vector<std::uint8_t> request = input.ConsumeBytes<std::uint8_t>(6);
    request.resize(6);
    request = pelmora::WithCrc(request);
    std::vector<std::uint8_t> received;
    switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0:  // the echo, then anything
            received = request;
            break;
        case 1:  // an intact exception reply to it, then anything
            received = pelmora::WithCrc({request[0], static_cast<std::uint8_t>(request[1] | 0x80),
                                         input.ConsumeIntegral<std::uint8_t>()});
            break;
        default:
            break;
    }
    const std::vector<std::uint8_t> rest = input.ConsumeRemainingBytes<std::uint8_t>();
    received.insert(received.end(), rest.begin(), rest.end());

    const pelmora::CommandReply reply = pelmora::JudgeCommandReply(request, received);
    const bool echoed = received.size() >= request.size() &&
                        std::equal(request.begin(), request.end(), received.begin());
    const bool refused = received.size() >= 5 && received[0] == request[0] &&
                         received[1] == (request[1] | 0x80) &&
                         pelmora::EndsWithCrc(std::span(received).first(5));
    FUZZ_CHECK((reply.verdict == pelmora::CommandVerdict::Confirmed) == echoed);
    FUZZ_CHECK((reply.verdict == pelmora::CommandVerdict::Rejected) == (!echoed && refused));
    FUZZ_CHECK(reply.length <= received.size());
    if (reply.verdict == pelmora::CommandVerdict::Rejected) {
        FUZZ_CHECK(reply.exceptionCode == received[2] && reply.length == 5);
    }
    if (reply.verdict == pelmora::CommandVerdict::Unconfirmed) FUZZ_CHECK(reply.length == 0);
    return 0;
}
