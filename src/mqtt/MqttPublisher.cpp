#include "mqtt/MqttPublisher.h"

#include <mosquitto.h>

#include <cerrno>
#include <utility>

namespace pelmora::ctl {
namespace {

using Clock = std::chrono::steady_clock;

// How long one turn of the network loop may wait for the socket: the bound on how late the
// thread sees a stop while a connection is being made.
constexpr int kLoopWaitMs = 500;
// Time for the last messages and the DISCONNECT to leave after a clean end.
constexpr std::chrono::milliseconds kDisconnectGrace{1000};

MqttPublisher& Self(void* p) {
    return *static_cast<MqttPublisher*>(p);
}

}  // namespace

MqttPublisher::MqttPublisher(MqttSettings given)
    : settings(std::move(given)),
      brokerName(BrokerName(settings.broker)),
      queue(settings.queueLimit),
      client(MakeMosquittoClient(settings, this)) {
    mosquitto_connect_callback_set(client.get(), OnConnect);
    mosquitto_disconnect_callback_set(client.get(), OnDisconnect);
    mosquitto_publish_callback_set(client.get(), OnPublish);
    mosquitto_log_callback_set(client.get(), OnLog);
    queue.setStatus(ProgramStatusTopic(settings.broker.prefix), "online");
    network = std::thread([this] { run(); });
}

MqttPublisher::~MqttPublisher() {
    finish(std::chrono::milliseconds(0));
}

void MqttPublisher::publishReading(int unit, std::string json) {
    std::lock_guard lock(mutex);
    if (finished) return;
    units.insert(unit);
    const bool kept = queue.pushReading(UnitReadingTopic(settings.broker.prefix, unit), std::move(json));
    if (!kept && !dropNoticeGiven) {
        dropNoticeGiven = true;
        noteLocked("MQTT: " + std::to_string(queue.readingLimit()) +
                   " readings wait for the broker: the oldest are dropped until it is back");
    }
    sendWaitingLocked();
}

void MqttPublisher::setUnitStatus(int unit, UnitStatus status) {
    std::lock_guard lock(mutex);
    if (finished) return;
    units.insert(unit);
    queue.setStatus(UnitStatusTopic(settings.broker.prefix, unit), std::string(StatusWord(status)));
    sendWaitingLocked();
}

std::vector<std::string> MqttPublisher::takeNotices() {
    std::lock_guard lock(mutex);
    return std::exchange(notices, {});
}

void MqttPublisher::finish(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    if (finished) return;
    finished = true;
    const auto deadline = Clock::now() + wait;
    const auto delivered = [&] { return !connected || (queue.empty() && unacknowledged == 0); };
    // The readings still waiting go first, so that "offline" is the last word of each unit;
    // past the deadline the states go first, as they always do.
    changed.wait_until(lock, deadline, delivered);
    for (int unit : units) queue.setStatus(UnitStatusTopic(settings.broker.prefix, unit), "offline");
    queue.setStatus(ProgramStatusTopic(settings.broker.prefix), "offline");
    sendWaitingLocked();
    changed.wait_until(lock, deadline, delivered);
    reportDroppedLocked();
    reportUndeliveredLocked();
    const bool disconnecting = std::exchange(connected, false);
    stopping = true;
    stopDeadline = Clock::now() + (disconnecting ? kDisconnectGrace : std::chrono::milliseconds(0));
    lock.unlock();
    changed.notify_all();
    // A clean DISCONNECT: the broker then keeps the last will to itself, and the "offline"
    // statuses just queued stand instead.
    if (disconnecting) mosquitto_disconnect(client.get());
    network.join();
}

void MqttPublisher::OnConnect(mosquitto*, void* self, int code) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    p.connackCode = code;
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    p.lostSession = p.lostSession || p.connected;
    p.connected = false;
    p.changed.notify_all();
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    if (p.unacknowledged > 0) --p.unacknowledged;
    p.changed.notify_all();
}

void MqttPublisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR) return;
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.logMutex);
    p.libraryError = text;
}

void MqttPublisher::run() {
    const BrokerUrl& broker = settings.broker;
    int result = mosquitto_connect_async(client.get(), broker.host.c_str(), broker.port,
                                         kMqttKeepAliveSeconds);
    int error = errno;
    for (;;) {
        if (result == MOSQ_ERR_SUCCESS) {
            result = mosquitto_loop(client.get(), kLoopWaitMs, 1);
            error = errno;
            afterLoop();
        }
        {
            std::lock_guard lock(mutex);
            if (stopping && (result != MOSQ_ERR_SUCCESS || Clock::now() >= stopDeadline)) return;
        }
        if (result == MOSQ_ERR_SUCCESS) continue;
        connectionFailed(result, error);
        if (!waitUnlessStopping(backoff.next())) return;
        result = mosquitto_reconnect_async(client.get());
        error = errno;
    }
}

void MqttPublisher::afterLoop() {
    std::lock_guard lock(mutex);
    if (connackCode) {
        const int code = *std::exchange(connackCode, std::nullopt);
        if (code == 0 && !stopping) {
            connected = true;
            backoff.reset();
            if (!lastFailure.empty()) {
                noteLocked("MQTT: connected to " + brokerName);
                reportDroppedLocked();
            }
            lastFailure.clear();
            dropNoticeGiven = false;
            queue.resendStatuses();
        } else if (code != 0) {
            refusal = mosquitto_connack_string(code);
        }
    }
    sendWaitingLocked();
    changed.notify_all();
}

void MqttPublisher::connectionFailed(int result, int errnoValue) {
    std::lock_guard lock(mutex);
    std::string reason =
        refusal.empty() ? MosquittoErrorText(result, errnoValue) : std::exchange(refusal, {});
    {
        std::lock_guard logLock(logMutex);
        if (result == MOSQ_ERR_TLS && !libraryError.empty()) reason = "TLS: " + libraryError;
        libraryError.clear();
    }
    const bool lost = lostSession || connected;
    lostSession = false;
    connected = false;
    changed.notify_all();
    if (lost) {
        noteLocked("MQTT: lost " + brokerName + " (" + reason + "); reconnecting, up to " +
                   std::to_string(queue.readingLimit()) + " readings wait meanwhile");
    } else if (reason != lastFailure) {
        noteLocked("MQTT: cannot reach " + brokerName + " (" + reason + "); retrying");
    }
    lastFailure = reason;
}

bool MqttPublisher::waitUnlessStopping(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, wait, [&] { return stopping; });
    return !stopping;
}

void MqttPublisher::sendWaitingLocked() {
    while (connected && unacknowledged < kMqttSendWindow) {
        std::optional<MqttMessage> next = queue.take();
        if (!next) return;
        const int result = mosquitto_publish(client.get(), nullptr, next->topic.c_str(),
                                             static_cast<int>(next->payload.size()),
                                             next->payload.data(), 1, next->retain);
        // At QoS 1 libmosquitto keeps a message it could not send for want of a socket, and
        // sends it after the reconnect.
        if (result == MOSQ_ERR_SUCCESS || result == MOSQ_ERR_NO_CONN) {
            ++unacknowledged;
        } else {
            noteLocked("MQTT: cannot publish to " + next->topic + ": " +
                       MosquittoErrorText(result, errno));
        }
    }
}

void MqttPublisher::noteLocked(std::string line) {
    notices.push_back(std::move(line));
}

void MqttPublisher::reportDroppedLocked() {
    const std::uint64_t dropped = queue.takeDropped();
    if (dropped == 0) return;
    noteLocked("MQTT: " + std::to_string(dropped) + " readings dropped while waiting for " +
               brokerName + " (queue limit " + std::to_string(queue.readingLimit()) + ")");
}

void MqttPublisher::reportUndeliveredLocked() {
    const std::size_t waiting = queue.readingsWaiting();
    if (waiting > 0) {
        noteLocked("MQTT: " + std::to_string(waiting) + " readings never reached " + brokerName);
    }
    if (unacknowledged > 0) {
        noteLocked("MQTT: " + std::to_string(unacknowledged) + " messages sent to " + brokerName +
                   " were not acknowledged");
    }
}

}  // namespace pelmora::ctl
