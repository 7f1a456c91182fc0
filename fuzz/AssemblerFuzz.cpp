// The response assembler fed any mix of bytes, values that are no byte, whole verified replies
// and resets, checked against a plain model of what it must do.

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
    if (model.pending.size() < static_cast<std::size_t>(pelmora::ResponseLength)) {
        FUZZ_CHECK(!completed);
    } else {
        FUZZ_CHECK(completed.has_value());
        FUZZ_CHECK(completed->check == pelmora::CheckResponse(model.pending));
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
