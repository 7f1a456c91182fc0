/*
 * Holds outgoing messages in two stores, a vector with one status per topic and a bounded deque of
 * readings, and hands them out one at a time through take. A status stays in its vector after it
 * is taken, with only its waiting flag cleared; this lets setStatus recognise a repeat and
 * resendStatuses send them again.
 */
#include "mqtt/OutboundQueue.h"

#include <algorithm>
#include <utility>

namespace pelmora::ctl {

// A limit of 0 becomes 1, so that pop_front in pushReading never meets an empty deque.
OutboundQueue::OutboundQueue(std::size_t readingLimit) : limit(std::max<std::size_t>(readingLimit, 1)) {}

bool OutboundQueue::pushReading(std::string topic, std::string payload) {
    const bool full = readings.size() >= limit;
    if (full) {
        readings.pop_front();
        ++dropped;
    }
    readings.push_back({std::move(topic), std::move(payload), false});
    return !full;
}

void OutboundQueue::setStatus(const std::string& topic, std::string payload) {
    const auto it = std::find_if(statuses.begin(), statuses.end(),
                                 [&](const Status& s) { return s.topic == topic; });
    if (it != statuses.end()) {
        if (it->payload == payload) return;
        // Erased and appended rather than changed in place, which keeps the vector in order of
        // last change.
        statuses.erase(it);
    }
    statuses.push_back({topic, std::move(payload), true});
}

void OutboundQueue::resendStatuses() {
    for (Status& s : statuses) s.waiting = true;
}

std::optional<MqttMessage> OutboundQueue::take() {
    for (Status& s : statuses) {
        if (s.waiting) {
            s.waiting = false;
            return MqttMessage{s.topic, s.payload, true};
        }
    }
    if (readings.empty()) return std::nullopt;
    MqttMessage next = std::move(readings.front());
    readings.pop_front();
    return next;
}

bool OutboundQueue::empty() const {
    return readings.empty() &&
           std::none_of(statuses.begin(), statuses.end(), [](const Status& s) { return s.waiting; });
}

std::uint64_t OutboundQueue::takeDropped() {
    return std::exchange(dropped, 0);
}

}  // namespace pelmora::ctl
