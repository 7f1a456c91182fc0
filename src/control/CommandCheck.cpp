/*
 * Sends a command frame and later settles what became of it. SendCommand records the outcome of
 * sending in a SentCommand, which the caller hands to CheckCommand once the reply has had its
 * time. A verdict is counted in the health state, and either clears the warning on the field the
 * command concerns or raises one with the bytes sent and received.
 */
#include "control/CommandCheck.h"

#include <QTime>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "control/Connection.h"
#include "control/ConsoleLink.h"
#include "control/Freshness.h"
#include "control/Receive.h"

namespace pelmora {
namespace {

// Register 2 holds whether the load's input is on.
constexpr std::uint8_t kInputStateRegister = 2;

constexpr char kHeldBack[] = "未发送: 尚未读到该寄存器的设定值";

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", b);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

// A Write Single Register: register (bytes 3 and 4) and value (bytes 5 and 6), high byte first.
std::string WhatWasSent(const CommandFrame& frame) {
    // The shift binds tighter than the or: bytes 01 F4 give 1 << 8 | 244 = 500.
    const int reg = frame[2] << 8 | frame[3];
    const int value = frame[4] << 8 | frame[5];
    return "发送: " + Hex(frame) + " (寄存器 " + std::to_string(reg) + " 写入 " +
           std::to_string(value) + ")";
}

// An unlisted code adds nothing, and the headline then ends with the bare hex number.
std::string ExceptionName(std::uint8_t code) {
    switch (code) {
        case 1:
            return " (非法功能)";
        case 2:
            return " (非法数据地址)";
        case 3:
            return " (非法数据值)";
        case 4:
            return " (从站设备故障)";
        default:
            return "";
    }
}

// A failed send is tested first, as the reply passed along with it is an empty one whose verdict
// means nothing.
std::string Headline(const CommandReply& reply, bool sendFailed, bool answered) {
    if (sendFailed) return "命令未确认: 未能发送";
    if (reply.verdict == CommandVerdict::Rejected) {
        char code[4];
        std::snprintf(code, sizeof code, "%02X", reply.exceptionCode);
        return std::string("命令被拒绝: 异常码 ") + code + ExceptionName(reply.exceptionCode);
    }
    return answered ? "命令未确认: 应答不是该命令的回显" : "命令未确认: 负载没有应答";
}

// Whether the load's input is on is shown by ONOFF; everything else a command writes is
// about the set value.
WarnedField FieldOf(const CommandFrame& frame) {
    // Both register bytes count: register 0x0102 also ends in 2 but belongs to the set value.
    return frame[2] == 0 && frame[3] == kInputStateRegister ? WarnedField::OnOff
                                                            : WarnedField::SetValue;
}

void WarnInDoubt(ConsoleContext& ctx, const CommandFrame& frame,
                 std::span<const std::uint8_t> received, const CommandReply& reply,
                 bool sendFailed) {
    const std::string answer = received.empty() ? "无" : Hex(received);
    const std::string when = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    WarnOf(ctx, FieldOf(frame),
           {false,
            Headline(reply, sendFailed, !received.empty()) + "\n" + WhatWasSent(frame) +
                "\n应答: " + answer + "\n时间: " + when,
            AskedValue{frame[3], frame[4] << 8 | frame[5]}});
}

CommandVerdict Judge(ConsoleContext& ctx, const CommandFrame& frame) {
    // The reply waited for the end of the quiet window; it is taken before any poll can send.
    ctx.端口1.DeliverPending();
    const std::vector<std::uint8_t> received = TakeCollected(ctx);
    const CommandReply reply = JudgeCommandReply(frame, received);
    // Bytes left over beyond the judged reply count as one drop, however many they are.
    if (received.size() > reply.length) ctx.state.health.CountDropped(DropCause::Incomplete);
    ctx.state.health.CountCommand(reply.verdict);
    if (reply.verdict == CommandVerdict::Confirmed) {
        ClearCommandWarning(ctx, FieldOf(frame));
    } else {
        WarnInDoubt(ctx, frame, received, reply, false);
    }
    return reply.verdict;
}

}  // namespace

SentCommand SendCommand(ConsoleContext& ctx, const CommandFrame& frame) {
    if (ctx.端口1.SendBytes(frame)) return {SentCommand::Kind::Sent, frame};
    // A refused send on a closed connection becomes Nothing, which CheckCommand passes over
    // without a count or a warning; on an open one it is a failure to report.
    return {IsConnected(ctx) ? SentCommand::Kind::SendFailed : SentCommand::Kind::Nothing, frame};
}

std::optional<CommandVerdict> CheckCommand(ConsoleContext& ctx, const SentCommand& sent) {
    switch (sent.kind) {
        case SentCommand::Kind::Nothing:
        case SentCommand::Kind::Unchanged:
            return std::nullopt;
        case SentCommand::Kind::HeldBack:
            // Warns although there is no verdict: no frame went out, so the command count stays as
            // it is.
            WarnOf(ctx, WarnedField::SetValue, {true, kHeldBack, std::nullopt});
            return std::nullopt;
        case SentCommand::Kind::SendFailed:
            ctx.state.health.CountCommand(CommandVerdict::Unconfirmed);
            // No bytes and a default reply: the final true picks the headline, and the answer
            // reads "无".
            WarnInDoubt(ctx, sent.frame, {}, {}, true);
            return CommandVerdict::Unconfirmed;
        case SentCommand::Kind::Sent:
            break;
    }
    return Judge(ctx, sent.frame);
}

}  // namespace pelmora
