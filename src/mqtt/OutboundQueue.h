#pragma once

// What waits to go to the broker. Link states are retained and only the latest of each
// matters, so they are kept one per topic, never dropped, and go first, in the order they
// changed. Readings keep their order and are bounded: when the limit is reached the oldest is
// dropped, since a dashboard wants the newest.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct MqttMessage {
    std::string topic;
    std::string payload;
    bool retain = false;

    bool operator==(const MqttMessage&) const = default;
};

class OutboundQueue {
  public:
    explicit OutboundQueue(std::size_t readingLimit);

    // False when the oldest waiting reading was dropped to make room.
    bool pushReading(std::string topic, std::string payload);
    // Waits to be sent unless the topic already holds this payload.
    void setStatus(const std::string& topic, std::string payload);
    // Every status goes again: a broker that restarted may have lost its retained messages.
    void resendStatuses();

    // The next message to send, statuses before readings.
    std::optional<MqttMessage> take();
    bool empty() const;
    std::size_t readingsWaiting() const { return readings.size(); }
    std::size_t readingLimit() const { return limit; }
    // Readings dropped since the last call.
    std::uint64_t takeDropped();

  private:
    struct Status {
        std::string topic;
        std::string payload;
        bool waiting = true;
    };

    std::size_t limit;
    std::vector<Status> statuses;  // in the order they last changed
    std::deque<MqttMessage> readings;
    std::uint64_t dropped = 0;
};

}  // namespace pelmora::ctl
