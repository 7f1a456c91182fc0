/*
 * Bridges libmosquitto's callbacks, which run on the library's network thread, to blocking calls
 * on the test's thread. The constructor connects, starts that thread and waits until the
 * subscription is acknowledged. From then on OnMessage appends to the received list under the
 * mutex and notifies the condition variable that waitFor sleeps on. The static callbacks find the
 * object through the pointer given to mosquitto_new, so the object must not move and must outlive
 * the thread.
 */
#include "TestSubscriber.h"

#include <mosquitto.h>

#include <stdexcept>

namespace pelmora::ctl::test {
namespace {

TestSubscriber& Self(void* p) {
    return *static_cast<TestSubscriber*>(p);
}

void Check(int result, const char* what) {
    if (result != MOSQ_ERR_SUCCESS) {
        throw std::runtime_error(std::string("subscriber: ") + what + ": " +
                                 mosquitto_strerror(result));
    }
}

}  // namespace

TestSubscriber::TestSubscriber(int port, const std::string& topicFilter, SubscriberOptions options)
    : filter(topicFilter) {
    mosquitto_lib_init();
    const bool persistent = !options.persistentId.empty();
    // The id and the clean-session flag go together: without an id the library makes one up and
    // the session is clean, while a kept session needs a fixed id to be found again.
    client = mosquitto_new(persistent ? options.persistentId.c_str() : nullptr, !persistent, this);
    if (client == nullptr) throw std::runtime_error("subscriber: mosquitto_new failed");
    mosquitto_connect_callback_set(client, OnConnect);
    mosquitto_subscribe_callback_set(client, OnSubscribe);
    mosquitto_message_callback_set(client, OnMessage);
    // Back within a second of a broker that restarts.
    mosquitto_reconnect_delay_set(client, 1, 1, false);
    if (!options.user.empty()) {
        Check(mosquitto_username_pw_set(client, options.user.c_str(), options.password.c_str()),
              "user");
    }
    if (!options.caFile.empty()) {
        Check(mosquitto_tls_set(client, options.caFile.c_str(), nullptr, nullptr, nullptr, nullptr),
              "tls");
    }
    Check(mosquitto_connect(client, "127.0.0.1", port, 10), "connect");
    Check(mosquitto_loop_start(client), "loop");
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, milliseconds(5000), [&] { return subscribed; })) {
        // OnSubscribe and OnMessage take this mutex on the network thread, and mosquitto_loop_stop
        // joins that thread, so the lock has to go first. The destructor does not run after a
        // throw from here, hence the teardown by hand.
        lock.unlock();
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, true);
        mosquitto_destroy(client);
        throw std::runtime_error("subscriber: no subscription");
    }
}

TestSubscriber::~TestSubscriber() {
    // The disconnect makes the network loop end, so that the unforced stop can join it. The client
    // is destroyed last, as the thread uses it until then.
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

void TestSubscriber::publish(const std::string& topic, const std::string& payload, bool retain) {
    // Returns without waiting for the broker's acknowledgement; a test that needs the effect has
    // to wait for it.
    Check(mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                            payload.data(), 1, retain),
          "publish");
}

void TestSubscriber::OnConnect(mosquitto* client, void* self, int code) {
    // Subscribing here and not once in the constructor repeats it after a reconnect, when a clean
    // session has lost its subscriptions. A refused connection subscribes to nothing, so the
    // constructor runs into its time-out.
    if (code == 0) mosquitto_subscribe(client, nullptr, Self(self).filter.c_str(), 1);
}

void TestSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    TestSubscriber& s = Self(self);
    std::lock_guard lock(s.mutex);
    s.subscribed = true;
    s.changed.notify_all();
}

void TestSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    TestSubscriber& s = Self(self);
    std::lock_guard lock(s.mutex);
    // The library frees the message after the callback, so its parts are copied. The payload has
    // no terminating null, so its length is passed along.
    s.received.push_back({message->topic,
                          std::string(static_cast<const char*>(message->payload),
                                      static_cast<std::size_t>(message->payloadlen)),
                          message->retain});
    s.changed.notify_all();
}

std::vector<Received> TestSubscriber::messages() {
    // The copy is made under the lock, so the caller can walk it while further messages arrive.
    std::lock_guard lock(mutex);
    return received;
}

std::vector<std::string> TestSubscriber::payloadsOn(const std::string& topic) {
    std::vector<std::string> payloads;
    for (const Received& r : messages()) {
        if (r.topic == topic) payloads.push_back(r.payload);
    }
    return payloads;
}

std::optional<std::string> TestSubscriber::last(const std::string& topic) {
    const std::vector<std::string> payloads = payloadsOn(topic);
    if (payloads.empty()) return std::nullopt;
    return payloads.back();
}

bool TestSubscriber::waitFor(const std::function<bool(const std::vector<Received>&)>& cond,
                             milliseconds timeout) {
    std::unique_lock lock(mutex);
    // The condition is tested before the first sleep, so messages that came earlier count too. On
    // a time-out the result is that of a last test.
    return changed.wait_for(lock, timeout, [&] { return cond(received); });
}

bool TestSubscriber::waitForLast(const std::string& topic, const std::string& payload,
                                 milliseconds timeout) {
    return waitFor(
        [&](const std::vector<Received>& all) {
            // Searching from the newest back, the first hit on the topic decides. After "online"
            // and "offline", waiting for "online" goes on, although it was seen once.
            for (auto it = all.rbegin(); it != all.rend(); ++it) {
                if (it->topic == topic) return it->payload == payload;
            }
            return false;
        },
        timeout);
}

}  // namespace pelmora::ctl::test
