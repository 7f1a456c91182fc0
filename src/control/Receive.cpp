#include "control/Receive.h"

#include <QLineEdit>

#include "control/ResponseDecoder.h"
#include "link/ResponseAssembler.h"

namespace pelmora {
namespace {

// The hidden field mirrors what the assembler holds: only digits and commas, so no code page
// conversion is needed.
void ShowRxText(ConsoleContext& ctx) {
    const GbkText& text = ctx.assembler.rxText();
    ctx.controls.临时转换框->setText(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

void OnByteReceived(ConsoleContext& ctx, std::int32_t value) {
    auto fields = ctx.assembler.AcceptByte(value);
    ShowRxText(ctx);
    if (fields) {
        DecodeResponse(ctx, *fields);
    }
}

void ResetAssembler(ConsoleContext& ctx) {
    ctx.assembler.ResetAssembler();
    ShowRxText(ctx);
}

}  // namespace pelmora
