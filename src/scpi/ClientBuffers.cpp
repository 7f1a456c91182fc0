/*
 * Turns a client's byte stream into whole lines and holds them, with the replies not yet sent,
 * under size limits. Received fills partial until an LF moves it to lines; waitingInput counts the
 * text bytes in lines, so whatever adds or removes text there must adjust it.
 */
#include "scpi/ClientBuffers.h"

#include <algorithm>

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
            // 4096 bytes before the LF still fit, a CR included; the 4097th drops the text and
            // queues one overrun entry, and the rest up to the LF is skipped.
            if (partial.size() > kMaxLine) {
                partial.clear();
                discarding = true;
                lines.push_back({"", true});
            }
        }
    }
}

WaitingLine ClientBuffers::TakeLine() {
    // The caller must have seen HasLine() true: front() of an empty deque is undefined.
    WaitingLine line = std::move(lines.front());
    lines.pop_front();
    waitingInput -= line.text.size();
    return line;
}

void ClientBuffers::KeepOnly(bool (*keep)(std::string_view line)) {
    std::erase_if(lines, [&](const WaitingLine& line) {
        if (!line.overrun && keep(line.text)) return false;
        waitingInput -= line.text.size();
        return true;
    });
    partial.clear();
}

bool ClientBuffers::Queue(std::string_view reply) {
    // The reply is appended even when the result is false.
    output += reply;
    return output.size() <= kMaxWaitingOutput;
}

}  // namespace pelmora::ctl
