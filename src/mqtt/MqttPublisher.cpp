#include "mqtt/MqttPublisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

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

// The pointer is the `this` given to MakeMosquittoClient, so the publisher must stay at its
// address while the client lives.
MqttPublisher& Self(void* p) {
    return *static_cast<MqttPublisher*>(p);
}

// A CONNACK's reason as words, by the version that asked.
std::string ConnackText(int code, int protocol) {
    return protocol == MQTT_PROTOCOL_V5 ? mosquitto_reason_string(code)
                                        : mosquitto_connack_string(code);
}

// Refusals that the same CONNECT meets again. MQTT 3.1.1: 1 the protocol version, 2 the
// client identifier, 4 the user name or password, 5 not authorised; 3, the broker
// unavailable, may pass. MQTT 5: every code from 0x80 but those of a broker that is busy,
// unavailable, moving or over its quota or rate for now.
bool IsLastingRefusal(int code, int protocol) {
    if (protocol != MQTT_PROTOCOL_V5) return code == 1 || code == 2 || code == 4 || code == 5;
    switch (code) {
        case MQTT_RC_UNSPECIFIED:
        case MQTT_RC_SERVER_UNAVAILABLE:
        case MQTT_RC_SERVER_BUSY:
        case MQTT_RC_QUOTA_EXCEEDED:
        case MQTT_RC_USE_ANOTHER_SERVER:
        case MQTT_RC_SERVER_MOVED:
        case MQTT_RC_CONNECTION_RATE_EXCEEDED:
            return false;
        default:
            return code >= 0x80;
    }
}

// A PUBACK that the same message meets again: the broker will not take it from us.
bool IsLastingPublishRefusal(int code) {
    return code == MQTT_RC_NOT_AUTHORIZED || code == MQTT_RC_TOPIC_NAME_INVALID ||
           code == MQTT_RC_PAYLOAD_FORMAT_INVALID;
}

// What a retry meets again: the broker's certificate, or the name in it, not one we trust
// (OpenSSL says both the same way), or a CA file that holds none.
bool IsLastingTlsFailure(const std::string& libraryError) {
    return libraryError.find("certificate verify failed") != std::string::npos ||
           libraryError.find("no certificate or crl found") != std::string::npos;
}

// The two ends speak different protocols: TLS to a plain port (the broker closes at the
// ClientHello, or answers it with MQTT), or plain MQTT to a TLS port (the answer is a TLS
// alert, no MQTT packet). Told apart from a broker that went away by when it happens: during
// the first connection, before any CONNACK.
std::optional<std::string> MismatchOf(bool tls, int result, const std::string& libraryError) {
    if (tls && result == MOSQ_ERR_TLS &&
        (libraryError.find("unexpected eof") != std::string::npos ||
         libraryError.find("wrong version number") != std::string::npos ||
         libraryError.find("packet length too long") != std::string::npos)) {
        return "TLS: " + libraryError + "; the port does not speak TLS: is it an mqtt:// port?";
    }
    if (!tls && (result == MOSQ_ERR_PROTOCOL || result == MOSQ_ERR_MALFORMED_PACKET ||
                 result == MOSQ_ERR_CONN_LOST)) {
        return MosquittoErrorText(result, 0) +
               " before the broker answered: does the port speak TLS (mqtts://)?";
    }
    return std::nullopt;
}

}  // namespace

MqttPublisher::MqttPublisher(MqttSettings given)
    : settings(std::move(given)),
      brokerName(BrokerName(settings.broker)),
      queue(settings.queueLimit),
      client(MakeMosquittoClient(settings, this)) {
    mosquitto_connect_v5_callback_set(client.get(), OnConnect);
    mosquitto_disconnect_callback_set(client.get(), OnDisconnect);
    mosquitto_publish_v5_callback_set(client.get(), OnPublish);
    mosquitto_log_callback_set(client.get(), OnLog);
    mosquitto_message_callback_set(client.get(), OnMessage);
    queue.setStatus(ProgramStatusTopic(settings.broker.prefix), "online");
    network = std::thread([this] { run(); });
}

MqttPublisher::~MqttPublisher() {
    finish(std::chrono::milliseconds(0));
}

// In these states new messages are silently ignored and a back-off wait ends.
bool MqttPublisher::endedLocked() const {
    return state == MqttState::Refused || state == MqttState::Closing ||
           state == MqttState::Closed;
}

void MqttPublisher::publishReading(int unit, std::string json) {
    std::lock_guard lock(mutex);
    if (state == MqttState::Refused) ++refusedReadings;
    if (endedLocked()) return;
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
    if (endedLocked()) return;
    units.insert(unit);
    queue.setStatus(UnitStatusTopic(settings.broker.prefix, unit), std::string(StatusWord(status)));
    sendWaitingLocked();
}

void MqttPublisher::setRetained(const std::string& topic, std::string payload) {
    std::lock_guard lock(mutex);
    if (endedLocked()) return;
    queue.setStatus(topic, std::move(payload));
    sendWaitingLocked();
}

void MqttPublisher::publishEvent(const std::string& topic, std::string payload) {
    std::lock_guard lock(mutex);
    if (endedLocked()) return;
    // An answer to a message that came through the broker: there is one to take it, and it
    // is neither a reading to count nor one to wait in the queue for a broker to come back.
    int mid = 0;
    const int result = mosquitto_publish(client.get(), &mid, topic.c_str(),
                                         static_cast<int>(payload.size()), payload.data(), 1, false);
    if (result == MOSQ_ERR_SUCCESS) {
        ++unacknowledged;
        inFlight[mid] = {topic, false};
    } else {
        noteLocked("MQTT: cannot publish to " + topic + ": " + MosquittoErrorText(result, errno));
    }
}

void MqttPublisher::subscribe(const std::string& topic) {
    std::lock_guard lock(mutex);
    subscriptions.insert(topic);
    if (state == MqttState::Connected) subscribeLocked(topic);
}

std::vector<MqttMessage> MqttPublisher::takeInbound() {
    std::lock_guard lock(mutex);
    return std::exchange(inbound, {});
}

std::vector<std::string> MqttPublisher::takeNotices() {
    std::lock_guard lock(mutex);
    return std::exchange(notices, {});
}

std::size_t MqttPublisher::readingsNotDelivered() {
    std::lock_guard lock(mutex);
    std::size_t inFlightReadings = 0;
    for (const auto& [mid, message] : inFlight) inFlightReadings += message.reading ? 1 : 0;
    return queue.readingsWaiting() + inFlightReadings + refusedReadings;
}

bool MqttPublisher::allDelivered() {
    std::lock_guard lock(mutex);
    return brokerAnswered && queue.empty() && unacknowledged == 0;
}

bool MqttPublisher::waitConnected(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, wait, [&] { return state == MqttState::Connected || endedLocked(); });
    return state == MqttState::Connected;
}

std::optional<std::string> MqttPublisher::refusal() {
    std::lock_guard lock(mutex);
    if (state != MqttState::Refused) return std::nullopt;
    return refusedBecause;
}

void MqttPublisher::finish(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    // Makes a second call harmless, so the destructor may follow an explicit finish().
    if (state == MqttState::Closing || state == MqttState::Closed) return;
    if (state == MqttState::Refused) {
        // The network thread has ended on its own; nothing can be delivered.
        lock.unlock();
        if (network.joinable()) network.join();
        return;
    }
    const auto deadline = Clock::now() + wait;
    const auto delivered = [&] {
        // Without a connection there is nothing to wait for, so an absent broker does not use up
        // the wait. Acknowledgements count as well as the queue, because a message handed to
        // libmosquitto may not have arrived yet.
        return state != MqttState::Connected || (queue.empty() && unacknowledged == 0);
    };
    // The readings still waiting go first, so that "offline" is the last word of each unit;
    // past the deadline the states go first, as they always do.
    changed.wait_until(lock, deadline, delivered);
    for (int unit : units) queue.setStatus(UnitStatusTopic(settings.broker.prefix, unit), "offline");
    queue.setStatus(ProgramStatusTopic(settings.broker.prefix), "offline");
    sendWaitingLocked();
    changed.wait_until(lock, deadline, delivered);
    // Both reports come before the connection is closed, so an acknowledgement that arrives during
    // the grace time is still told as missing.
    reportDroppedLocked();
    reportUndeliveredLocked();
    const bool disconnecting = state == MqttState::Connected;
    // Set before the move to Closing, the state in which the network thread reads it. Without a
    // connection the deadline is now, and the thread ends at its next check.
    closeDeadline = Clock::now() + (disconnecting ? kDisconnectGrace : std::chrono::milliseconds(0));
    moveToLocked(MqttState::Closing);
    lock.unlock();
    // A clean DISCONNECT: the broker then keeps the last will to itself, and the "offline"
    // statuses just queued stand instead.
    if (disconnecting) mosquitto_disconnect(client.get());
    // Joined with the mutex released: the thread takes it in every turn and in its callbacks, and
    // would otherwise never end.
    network.join();
    lock.lock();
    moveToLocked(MqttState::Closed);
}

void MqttPublisher::OnConnect(mosquitto*, void* self, int code, int, const mosquitto_property*) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    p.connackCode = code;
}

void MqttPublisher::OnDisconnect(mosquitto*, void* self, int) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    // Only a live connection can drop. During finish() the state is already Closing and must stay
    // so, or the thread would reconnect.
    if (p.state == MqttState::Connected) p.moveToLocked(MqttState::Dropped);
}

void MqttPublisher::OnPublish(mosquitto*, void* self, int mid, int code, const mosquitto_property*) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    const auto sent = p.inFlight.find(mid);
    const InFlight message = sent != p.inFlight.end() ? sent->second : InFlight{};
    if (sent != p.inFlight.end()) p.inFlight.erase(sent);
    if (p.unacknowledged > 0) --p.unacknowledged;
    if (code >= 0x80) {
        if (message.reading) ++p.refusedReadings;
        const std::string why = std::string(mosquitto_reason_string(code)) + " to publish to " +
                                message.topic;
        if (IsLastingPublishRefusal(code) && !p.endedLocked()) {
            p.moveToLocked(MqttState::Refused, why);
        } else {
            p.noteLocked("MQTT: " + p.brokerName + " did not take a message: " + why);
        }
    }
    p.changed.notify_all();
}

void MqttPublisher::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR) return;
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.logMutex);
    p.libraryError = text;
}

void MqttPublisher::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    MqttPublisher& p = Self(self);
    std::lock_guard lock(p.mutex);
    if (p.subscriptions.count(message->topic) == 0) return;
    const auto* bytes = static_cast<const char*>(message->payload);
    p.inbound.push_back({message->topic,
                         std::string(bytes, bytes + message->payloadlen), message->retain});
}

void MqttPublisher::subscribeLocked(const std::string& topic) {
    const int result = mosquitto_subscribe(client.get(), nullptr, topic.c_str(), 1);
    if (result != MOSQ_ERR_SUCCESS) {
        noteLocked("MQTT: cannot subscribe to " + topic + ": " + MosquittoErrorText(result, errno));
    }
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
            if (state == MqttState::Refused) return;
            if (state == MqttState::Closing &&
                (result != MOSQ_ERR_SUCCESS || Clock::now() >= closeDeadline)) {
                return;
            }
        }
        if (result == MOSQ_ERR_SUCCESS) continue;
        const bool wait = connectionFailed(result, error);
        if (!waitUnlessStopping(wait ? backoff.next() : std::chrono::milliseconds(0))) return;
        {
            std::lock_guard lock(mutex);
            moveToLocked(MqttState::Connecting);
        }
        result = mosquitto_reconnect_async(client.get());
        error = errno;
    }
}

void MqttPublisher::afterLoop() {
    std::lock_guard lock(mutex);
    if (connackCode) {
        const int code = *std::exchange(connackCode, std::nullopt);
        brokerAnswered = true;
        if (code == 0 && state != MqttState::Closing) {
            moveToLocked(MqttState::Connected);
        } else if (code == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION && protocol == MQTT_PROTOCOL_V5) {
            // A broker of MQTT 3.1.1 only: it is asked again at once, in its own version.
            protocol = MQTT_PROTOCOL_V311;
            mosquitto_int_option(client.get(), MOSQ_OPT_PROTOCOL_VERSION, protocol);
            fellBack = true;
        } else if (code != 0 && IsLastingRefusal(code, protocol)) {
            moveToLocked(MqttState::Refused, ConnackText(code, protocol));
        } else if (code != 0) {
            pendingReason = ConnackText(code, protocol);
        }
    }
    sendWaitingLocked();
    changed.notify_all();
}

bool MqttPublisher::connectionFailed(int result, int errnoValue) {
    std::lock_guard lock(mutex);
    if (endedLocked()) return true;
    if (std::exchange(fellBack, false)) {
        noteLocked("MQTT: " + brokerName + " speaks MQTT 3.1.1, not 5: a message it does not "
                   "let this client publish is acknowledged all the same, without a word");
        return false;
    }
    std::string reason = pendingReason.empty() ? MosquittoErrorText(result, errnoValue)
                                               : std::exchange(pendingReason, {});
    bool lasting = false;
    {
        std::lock_guard logLock(logMutex);
        if (result == MOSQ_ERR_TLS && !libraryError.empty()) {
            reason = "TLS: " + libraryError;
            lasting = IsLastingTlsFailure(libraryError);
        }
        if (const auto mismatch = brokerAnswered
                                      ? std::nullopt
                                      : MismatchOf(settings.broker.tls, result, libraryError)) {
            reason = *mismatch;
            lasting = true;
        }
        libraryError.clear();
    }
    moveToLocked(lasting ? MqttState::Refused : MqttState::Waiting, reason);
    return true;
}

void MqttPublisher::moveToLocked(MqttState next, const std::string& reason) {
    const MqttState was = std::exchange(state, next);
    switch (next) {
        case MqttState::Connected:
            backoff.reset();
            if (!lastFailure.empty()) {
                noteLocked("MQTT: connected to " + brokerName);
                reportDroppedLocked();
            }
            lastFailure.clear();
            dropNoticeGiven = false;
            queue.resendStatuses();
            // A fresh session each time: the broker forgot the subscriptions with it.
            for (const std::string& topic : subscriptions) subscribeLocked(topic);
            break;
        case MqttState::Waiting:
            if (was == MqttState::Connected || was == MqttState::Dropped) {
                noteLocked("MQTT: lost " + brokerName + " (" + reason + "); reconnecting, up to " +
                           std::to_string(queue.readingLimit()) + " readings wait meanwhile");
            } else if (reason != lastFailure) {
                noteLocked("MQTT: cannot reach " + brokerName + " (" + reason + "); retrying");
            }
            lastFailure = reason;
            break;
        case MqttState::Refused:
            refusedBecause = reason;
            break;
        case MqttState::Connecting:
        case MqttState::Dropped:
        case MqttState::Closing:
        case MqttState::Closed:
            break;
    }
    changed.notify_all();
}

bool MqttPublisher::waitUnlessStopping(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    // The condition is also notified for acknowledgements and other changes, so the predicate is
    // what keeps the back-off from being cut short.
    changed.wait_for(lock, wait, [&] { return endedLocked(); });
    return !endedLocked();
}

void MqttPublisher::sendWaitingLocked() {
    while (state == MqttState::Connected && unacknowledged < kMqttSendWindow) {
        std::optional<MqttMessage> next = queue.take();
        if (!next) return;
        int mid = 0;
        const int result = mosquitto_publish(client.get(), &mid, next->topic.c_str(),
                                             static_cast<int>(next->payload.size()),
                                             next->payload.data(), 1, next->retain);
        // At QoS 1 libmosquitto keeps a message it could not send for want of a socket, and
        // sends it after the reconnect.
        if (result == MOSQ_ERR_SUCCESS || result == MOSQ_ERR_NO_CONN) {
            ++unacknowledged;
            inFlight[mid] = {next->topic, !next->retain};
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
    // Two different losses: these readings were never handed to libmosquitto, while the
    // unacknowledged messages below were, states among them, and may have arrived.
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
