/*
 * Builds the two tooltip texts from the values handed in and keeps nothing between calls.
 * DescribeLink puts a line for the state first and, unless the open failed or none was tried, the
 * counts below it; DescribePorts writes one line per port number under a heading.
 */
#include "control/LinkReport.h"

#include <QFileInfo>
#include <cstdio>

namespace pelmora {
namespace {

std::string Count(std::uint64_t n) {
    return std::to_string(n);
}

std::string StateLine(LinkState state, const LinkHealth& health) {
    const std::string& device = health.Device();
    switch (state) {
        case LinkState::Connected:
            if (health.Stale()) {
                return "已联机，负载无应答: " + device + " (连续 " +
                       Count(static_cast<std::uint64_t>(health.UnansweredPolls())) +
                       " 次查询没有可用的应答)";
            }
            return "已联机: " + device;
        case LinkState::OpenFailed:
            // LinkState::OpenFailed stands for a lost device as well as a failed open, so Lost is
            // asked first. The last return covers a failure with no recorded reason.
            if (health.Lost()) return "设备已拔出或关闭: " + device + "，请断开后重新联机";
            if (health.OpenFailed()) return "打开失败: " + DescribeOpenFailureZh(*health.OpenFailed());
            return "打开失败: " + device;
        case LinkState::Disconnected:
            break;
    }
    return "未联机";
}

std::string AgeLine(const LinkHealth& health, std::int64_t nowMs) {
    if (!health.LastDecodedMs()) return "  上次解码的应答: 无";
    char seconds[32];
    // Both times must come from the same clock: 12340 now and 10000 then gives 2.3. Even the
    // largest 64-bit difference fits the buffer, at 19 characters.
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(nowMs - *health.LastDecodedMs()) / 1000.0);
    return std::string("  上次解码的应答: ") + seconds + " 秒前";
}

std::string CountLines(const LinkHealth& health, std::int64_t nowMs) {
    const LinkCounts& c = health.Counts();
    return "自上次联机以来:\n  已解码的应答: " + Count(c.decoded) + "\n  丢弃的应答: CRC 错误 " +
           Count(c.droppedCrc) + ", 站号不符 " + Count(c.droppedUnit) + ", 功能码不符 " +
           Count(c.droppedFunctionCode) + ", 字节不全或多余 " + Count(c.droppedIncomplete) +
           "\n  应答前丢弃的字节: " + Count(c.skippedBytes) + "\n  没有任何应答的查询: " + Count(c.pollsWithoutReply) + "\n" + AgeLine(health, nowMs) +
           "\n  命令: 已确认 " + Count(c.confirmed) + ", 被拒绝 " + Count(c.rejected) +
           ", 未确认 " + Count(c.unconfirmed);
}

}  // namespace

std::string DescribeLink(LinkState state, const LinkHealth& health, std::int64_t nowMs) {
    const std::string line = StateLine(state, health);
    // A failed open has nothing to count; the reason is all there is to say.
    if (!health.EverConnected() || health.OpenFailed()) return line;
    // A lost device gets here too, since its open had succeeded, so its counts stay readable.
    return line + "\n" + CountLines(health, nowMs);
}

std::string DescribePorts(const std::vector<std::pair<int, PortTarget>>& ports) {
    std::string text = "串口号现在对应的设备:";
    for (const auto& [number, target] : ports) {
        text.append("\n").append(std::to_string(number)).append(": ");
        text.append(target.device.toStdString()).append(" (");
        if (!target.link.isEmpty()) {
            text.append("链接 ").append(QFileInfo(target.link).fileName().toStdString()).append(", ");
        }
        // Either word also closes the bracket opened after the device, so a new wording must keep
        // it.
        text.append(target.exists ? "存在)" : "不存在)");
    }
    return text;
}

}  // namespace pelmora
