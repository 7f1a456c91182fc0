#include "control/Receive.h"

#include <QLineEdit>

#include "control/Freshness.h"
#include "control/Reconnection.h"
#include "control/ResponseDecoder.h"
#include "link/ResponseAssembler.h"

namespace pelmora {
namespace {

// The hidden field mirrors what the assembler holds: only digits and commas, so no code page
// conversion is needed. Nothing reads it while a reply is being assembled, so it is brought
// up to date when a reply completes and at each reset rather than for every byte.
void ShowRxText(ConsoleContext& ctx) {
    const GbkText& text = ctx.assembler.rxText();
    ctx.controls.临时转换框->setText(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void HandOn(ConsoleContext& ctx, const ResponseAssembler::Completed& reply) {
    LinkHealth& health = ctx.state.health;
    switch (reply.check) {
        case ReplyCheck::Verified: {
            health.CountSkippedBytes(reply.skipped);
            if (!TakeSettingsReplyFromTheLoad(ctx, reply.fields)) return;
            const ShownReadings before = ctx.state.shown;
            if (DecodeResponse(ctx, reply.fields)) {
                OnReplyDecoded(ctx, reply.fields, before);
            } else {
                health.CountDropped(DropCause::FunctionCode);
            }
            return;
        }
        case ReplyCheck::BadCrc:
            health.CountDropped(DropCause::Crc);
            return;
        case ReplyCheck::OtherUnit:
            health.CountDropped(DropCause::Unit);
            return;
        case ReplyCheck::WrongLength:
            break;
    }
    health.CountDropped(DropCause::Incomplete);
}

}  // namespace

void OnByteReceived(ConsoleContext& ctx, std::int32_t value) {
    ctx.state.health.CountByte();
    const auto completed = ctx.assembler.AcceptByte(value);
    if (!completed) return;
    ShowRxText(ctx);
    HandOn(ctx, *completed);
}

void ResetAssembler(ConsoleContext& ctx) {
    if (ctx.assembler.rxByteCount() > 0) ctx.state.health.CountDropped(DropCause::Incomplete);
    ctx.assembler.ResetAssembler();
    ShowRxText(ctx);
}

std::vector<std::uint8_t> TakeCollected(ConsoleContext& ctx) {
    const auto held = ctx.assembler.bytes();
    std::vector<std::uint8_t> bytes(held.begin(), held.end());
    ctx.assembler.ResetAssembler();
    ShowRxText(ctx);
    return bytes;
}

}  // namespace pelmora
