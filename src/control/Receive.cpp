#include "control/Receive.h"

#include <QLineEdit>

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

}  // namespace

void OnByteReceived(ConsoleContext& ctx, std::int32_t value) {
    auto fields = ctx.assembler.AcceptByte(value);
    if (ctx.assembler.rxByteCount() == 0) {
        ShowRxText(ctx);
    }
    if (fields) {
        DecodeResponse(ctx, *fields);
    }
}

void ResetAssembler(ConsoleContext& ctx) {
    ctx.assembler.ResetAssembler();
    ShowRxText(ctx);
}

}  // namespace pelmora
