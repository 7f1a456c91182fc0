#pragma once

// Publishes readings and link states to a broker. A network thread of its own talks to the
// broker and reconnects with back-off, so that the polling never waits for it; readings wait
// in a bounded queue while the broker is away. What the user should know (a lost broker, a
// reconnection, dropped readings) is collected as notices for the caller to print.

#include <chrono>
#include <condition_variable>
#include <map>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mqtt/MosquittoHandle.h"
#include "mqtt/MqttSettings.h"
#include "mqtt/MqttTopics.h"
#include "mqtt/OutboundQueue.h"
#include "mqtt/ReconnectBackoff.h"

struct mosquitto_message;
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

namespace pelmora::ctl {

// Where the publisher stands with its broker. Only MqttPublisher::moveToLocked changes it.
enum class MqttState {
    Connecting,  // a connection is being made, or CONNECT waits for its answer
    Connected,
    Dropped,     // the connection closed; the network loop is yet to say why
    Waiting,     // not connected, tried again after the back-off
    Refused,     // the broker refused in a way waiting cannot heal: nothing more is tried
    Closing,     // finish(): the last messages and the DISCONNECT are leaving
    Closed,
};

class MqttPublisher {
  public:
    // Starts connecting at once. Throws std::runtime_error when libmosquitto refuses the setup.
    explicit MqttPublisher(MqttSettings settings);
    // Ends as finish() with no wait, unless finish() was called.
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // QoS 1, to PREFIX/<unit>/reading.
    void publishReading(int unit, std::string json);
    // Retained, to PREFIX/<unit>/status; sent only when it changes (and again on reconnecting).
    void setUnitStatus(int unit, UnitStatus status);
    // Retained, sent once and again on reconnecting, like the states: a broker that
    // restarted may have lost it. For the discovery configurations of dashboards.
    void setRetained(const std::string& topic, std::string payload);
    // QoS 1, not retained, at once: an event for whoever listens, not kept for a broker away.
    void publishEvent(const std::string& topic, std::string payload);
    // Subscribed at QoS 1 on every connection; what arrives on it waits for takeInbound().
    void subscribe(const std::string& topic);
    // Messages on the subscribed topics since the last call, oldest first. Retained ones are
    // among them, marked: they were sent before this program was there to see them.
    std::vector<MqttMessage> takeInbound();
    // One line each, oldest first, since the last call.
    std::vector<std::string> takeNotices();
    // Why the broker refused, once it has in a way that waiting cannot heal (a bad user name
    // or password, not authorised, a certificate or host name rejected, the protocol refused).
    std::optional<std::string> refusal();
    // Readings queued, sent but not acknowledged, or refused by the broker: after a refusal,
    // those that never reached it.
    std::size_t readingsNotDelivered();
    // Nothing waits and nothing sent waits for its acknowledgement, with a broker that answered.
    bool allDelivered();
    // Until connected or refused, within wait; true when connected.
    bool waitConnected(std::chrono::milliseconds wait);

    // Within `wait`: what is queued, then every unit and the program "offline", then a clean
    // disconnect. What could not be delivered is told in the notices.
    void finish(std::chrono::milliseconds wait);

  private:
    static void OnConnect(mosquitto*, void* self, int code, int flags, const mosquitto_property*);
    static void OnDisconnect(mosquitto*, void* self, int code);
    static void OnPublish(mosquitto*, void* self, int mid, int code, const mosquitto_property*);
    static void OnLog(mosquitto*, void* self, int level, const char* text);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    void run();
    void afterLoop();
    // True when the next attempt waits for the back-off.
    bool connectionFailed(int result, int errnoValue);
    // The one place where the state changes, with the reason, and what each change brings.
    void moveToLocked(MqttState next, const std::string& reason = {});
    bool endedLocked() const;
    bool waitUnlessStopping(std::chrono::milliseconds wait);
    void sendWaitingLocked();
    void noteLocked(std::string line);
    void subscribeLocked(const std::string& topic);
    void reportDroppedLocked();
    void reportUndeliveredLocked();

    const MqttSettings settings;
    const std::string brokerName;

    std::mutex mutex;
    std::condition_variable changed;
    OutboundQueue queue;
    int unacknowledged = 0;
    MqttState state = MqttState::Connecting;
    std::string refusedBecause;  // Refused
    std::chrono::steady_clock::time_point closeDeadline;  // Closing
    // The broker's answer to CONNECT, set by the callback and acted on once libmosquitto's
    // loop has returned: the messages it resends after a reconnect must go out before ours.
    std::optional<int> connackCode;
    std::string pendingReason;  // a refusal that a retry may heal, for the failure that follows
    // Some CONNACK came: the broker speaks MQTT, on this port and in this transport.
    bool brokerAnswered = false;
    // MQTT 5 first, for the reasons its acknowledgements give; 3.1.1 where the broker says so.
    int protocol = kMqttFirstProtocol;
    bool fellBack = false;  // to 3.1.1, just now: the next attempt goes at once
    struct InFlight {
        std::string topic;
        bool reading = false;
    };
    std::map<int, InFlight> inFlight;  // by message id, until acknowledged
    std::size_t refusedReadings = 0;  // by the broker, or offered after its refusal
    bool dropNoticeGiven = false;
    std::string lastFailure;
    std::set<int> units;
    std::vector<std::string> notices;
    std::set<std::string> subscriptions;
    std::vector<MqttMessage> inbound;

    // libmosquitto's last error line, the only place where TLS says why. Its own lock: the
    // library logs from inside calls made while `mutex` is held.
    std::mutex logMutex;
    std::string libraryError;

    ReconnectBackoff backoff;  // the network thread's alone
    MosquittoHandle client;
    std::thread network;
};

}  // namespace pelmora::ctl
