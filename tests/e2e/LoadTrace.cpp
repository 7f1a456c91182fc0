#include "LoadTrace.h"

#include <QFile>
#include <QStringList>

namespace pelmora::e2e {

std::vector<TraceFrame> ReadTrace(const QString& path) {
    std::vector<TraceFrame> frames;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return frames;
    }
    while (!file.atEnd()) {
        const QStringList parts =
            QString::fromLatin1(file.readLine()).trimmed().split(' ', Qt::SkipEmptyParts);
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
        if (!f.received && f.bytes.size() >= 27 && f.bytes[1] == function && f.bytes[2] == 24) {
            out.push_back(f);
        }
    }
    return out;
}

}  // namespace pelmora::e2e
