// The response assembler fed any mix of bytes, values that are no byte, whole verified replies
// and resets, checked against a plain model of what it must do: a reply is only ever handed on
// verified, and bytes are only ever skipped ahead of a possible start.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "link/ResponseAssembler.h"
#include "protocol/Crc.h"
#include "protocol/ReadResponse.h"
#include "text/ValueText.h"

namespace {

using pelmora::GbkText;

struct Model {
    std::vector<std::uint8_t> pending;
    std::size_t skipped = 0;

    // Where a reply could begin after the first byte (unit 1, a read function, 24 bytes of
    // registers, as far as the bytes go), if anywhere.
    std::size_t laterStart() const {
        const std::vector<std::uint8_t>& p = pending;
        for (std::size_t start = 1; start < p.size(); ++start) {
            const bool unit = p[start] == pelmora::kLoadUnit;
            const bool function = start + 1 >= p.size() || p[start + 1] == 3 || p[start + 1] == 4;
            const bool count = start + 2 >= p.size() || p[start + 2] == 24;
            if (unit && function && count) return start;
        }
        return 0;
    }

    GbkText text() const {
        GbkText t;
        for (const std::uint8_t b : pending) t += pelmora::ToDecimalText(b) + ",";
        return t;
    }
};

void Accept(pelmora::ResponseAssembler& assembler, Model& model, std::int32_t value) {
    const auto completed = assembler.AcceptByte(value);
    if (value < 0 || value > 255) {
        FUZZ_CHECK(!completed);
        FUZZ_CHECK(assembler.rxText() == model.text());
        return;
    }
    model.pending.push_back(static_cast<std::uint8_t>(value));
    const bool verified = pelmora::IsVerifiedResponse(model.pending);
    const std::size_t later = verified ? 0 : model.laterStart();
    if (model.pending.size() < static_cast<std::size_t>(pelmora::ResponseLength)) {
        FUZZ_CHECK(!completed);
    } else if (later > 0) {
        // Not a reply, but one may begin further on: the bytes ahead of it go.
        FUZZ_CHECK(!completed);
        model.pending.erase(model.pending.begin(), model.pending.begin() + static_cast<long>(later));
        model.skipped += later;
    } else {
        FUZZ_CHECK(completed.has_value());
        FUZZ_CHECK(completed->check == pelmora::CheckResponse(model.pending));
        FUZZ_CHECK(completed->skipped == model.skipped);
        const auto& fields = completed->fields;
        if (pelmora::IsVerifiedResponse(model.pending)) {
            FUZZ_CHECK(fields.size() == model.pending.size());
            for (std::size_t i = 0; i < fields.size(); ++i) {
                FUZZ_CHECK(fields[i] == pelmora::ToDecimalText(model.pending[i]));
            }
        } else {
            FUZZ_CHECK(fields.empty());
        }
        model.pending.clear();
        model.skipped = 0;
    }
    FUZZ_CHECK(assembler.rxText() == model.text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    pelmora::ResponseAssembler assembler;
    Model model;
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 9)) {
            case 0:
                assembler.ResetAssembler();
                model.pending.clear();
                model.skipped = 0;
                break;
            case 1:
                Accept(assembler, model, input.ConsumeIntegral<std::int32_t>());
                break;
            case 2: {
                // A verified reply, which random bytes would almost never make.
                std::vector<std::uint8_t> reply{pelmora::kLoadUnit};
                for (int i = 1; i < pelmora::ResponseLength - 2; ++i) {
                    reply.push_back(input.ConsumeIntegral<std::uint8_t>());
                }
                for (const std::uint8_t b : pelmora::WithCrc(reply)) Accept(assembler, model, b);
                break;
            }
            default:
                Accept(assembler, model, input.ConsumeIntegral<std::uint8_t>());
        }
        FUZZ_CHECK(assembler.rxByteCount() == static_cast<std::int32_t>(model.pending.size()));
    }
    return 0;
}
