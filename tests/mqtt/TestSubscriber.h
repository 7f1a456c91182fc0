#pragma once

// A subscriber on libmosquitto's own network thread, keeping every message it gets.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TestBroker.h"

struct mosquitto;
struct mosquitto_message;

namespace pelmora::ctl::test {

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;

    bool operator==(const Received&) const = default;
};

struct SubscriberOptions {
    // A session the broker keeps while the subscriber is away (QoS 1 messages wait for it).
    std::string persistentId = {};
    std::string user = {};
    std::string password = {};
    std::string caFile = {};
};

class TestSubscriber {
  public:
    // Subscribes to filter at QoS 1 and waits for the broker to confirm it; throws if it cannot.
    TestSubscriber(int port, const std::string& filter, SubscriberOptions options = {});
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    // Sends as a dashboard does, at QoS 1 from the same client.
    void publish(const std::string& topic, const std::string& payload, bool retain = false);
    std::vector<Received> messages();
    std::vector<std::string> payloadsOn(const std::string& topic);
    // The last payload on topic, if any came.
    std::optional<std::string> last(const std::string& topic);
    // cond sees every message so far; it runs under the subscriber's lock, so it must not
    // call the subscriber.
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& cond,
                 milliseconds timeout);
    // Waits for the payload to be the last one on topic.
    bool waitForLast(const std::string& topic, const std::string& payload, milliseconds timeout);

  private:
    static void OnConnect(mosquitto*, void* self, int code);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
    static void OnMessage(mosquitto*, void* self, const struct mosquitto_message* message);

    std::string filter;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Received> received;
    bool subscribed = false;
    mosquitto* client = nullptr;
};

}  // namespace pelmora::ctl::test
