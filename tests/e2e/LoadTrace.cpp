/*
 * Parses the virtual load's text trace into timed frames and picks out those a test asks about.
 * Writes narrows what Requests returns. The filters copy matches in file order, so one parsed
 * trace can serve several checks.
 */
#include "LoadTrace.h"

#include <QFile>
#include <QStringList>

#include "protocol/Crc.h"

namespace pelmora::e2e {

std::vector<TraceFrame> ReadTrace(const QString& path) {
    std::vector<TraceFrame> frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A trace that cannot be opened looks the same as one without frames.
        return frames;
    }
    while (!file.atEnd()) {
        const QStringList parts =
            QString::fromLatin1(file.readLine()).trimmed().split(' ', Qt::SkipEmptyParts);
        // Lines whose second word is neither rx nor tx, or that hold no byte, are passed over.
        if (parts.size() < 3 || (parts[1] != "rx" && parts[1] != "tx")) {
            continue;
        }
        TraceFrame frame;
        frame.timeMs = parts[0].toDouble();
        frame.received = parts[1] == "rx";
        for (qsizetype i = 2; i < parts.size(); ++i) {
            frame.bytes.push_back(static_cast<std::uint8_t>(parts[i].toUInt(nullptr, 16)));
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::vector<TraceFrame> Requests(const std::vector<TraceFrame>& trace) {
    std::vector<TraceFrame> out;
    for (const TraceFrame& f : trace) {
        if (f.received) out.push_back(f);
    }
    return out;
}

std::vector<TraceFrame> ReadReplies(const std::vector<TraceFrame>& trace, std::uint8_t function) {
    std::vector<TraceFrame> out;
    for (const TraceFrame& f : trace) {
        // Three header bytes plus 24 of data make 27, so the two CRC bytes are not required.
        if (!f.received && f.bytes.size() >= 27 && f.bytes[1] == function && f.bytes[2] == 24) {
            out.push_back(f);
        }
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> Writes(const std::vector<TraceFrame>& trace) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const TraceFrame& f : Requests(trace)) {
        if (f.bytes.size() > 1 && f.bytes[1] == 0x06) out.push_back(f.bytes);
    }
    return out;
}

std::vector<std::uint8_t> WriteFrame(std::uint8_t unit, std::uint8_t reg, std::uint16_t value) {
    // High byte first: 250 goes out as 00 FA.
    return WithCrc({unit, 0x06, 0x00, reg, static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value & 0xFF)});
}

}  // namespace pelmora::e2e
