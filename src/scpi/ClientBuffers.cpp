/*
 * Cuts a client's byte stream into lines and holds replies until they are sent. Received keeps an
 * unfinished line in partial between calls, so a line may arrive in pieces. TakeLine hands lines
 * out in order and takes off waitingInput what Received added.
 */
#include "scpi/ClientBuffers.h"

namespace pelmora::ctl {

void ClientBuffers::Received(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            if (!discarding) {
                if (!partial.empty() && partial.back() == '\r') partial.pop_back();
                waitingInput += partial.size();
                lines.push_back({std::move(partial), false});
            }
            partial.clear();
            discarding = false;
        } else if (!discarding) {
            partial += c;
            // The overrun entry is queued once, at the first byte too many; the rest is skipped up
            // to the LF.
            if (partial.size() > kMaxLine) {
                partial.clear();
                discarding = true;
                lines.push_back({"", true});
            }
        }
    }
}

// Needs a waiting line: ask HasLine first.
WaitingLine ClientBuffers::TakeLine() {
    WaitingLine line = std::move(lines.front());
    lines.pop_front();
    waitingInput -= line.text.size();
    return line;
}

void ClientBuffers::DropLines() {
    lines.clear();
    partial.clear();
    waitingInput = 0;
}

bool ClientBuffers::Queue(std::string_view reply) {
    output += reply;
    return output.size() <= kMaxWaitingOutput;
}

}  // namespace pelmora::ctl
