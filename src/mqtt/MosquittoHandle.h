#pragma once

// A libmosquitto client set up for one broker: credentials, TLS, the last will, and the
// limits the publisher counts on. It makes no connection yet.

#include <memory>
#include <string>
#include <string_view>

#include "mqtt/MqttSettings.h"

struct mosquitto;

namespace pelmora::ctl {

// At most this many messages are handed to libmosquitto before the broker acknowledges them;
// the rest wait in our own bounded queue, since libmosquitto's own would grow without end.
inline constexpr int kMqttSendWindow = 20;
inline constexpr int kMqttKeepAliveSeconds = 10;
inline constexpr std::string_view kProgramWill = "offline";
// MQTT 5 (its acknowledgements say why a message was refused); a client falls back to 3.1.1.
inline constexpr int kMqttFirstProtocol = 5;

struct MosquittoDeleter {
    void operator()(mosquitto* client) const;
};
using MosquittoHandle = std::unique_ptr<mosquitto, MosquittoDeleter>;

// userData is handed to every callback. Throws std::runtime_error saying what failed.
MosquittoHandle MakeMosquittoClient(const MqttSettings& settings, void* userData);

// A libmosquitto result as words; errnoValue is errno right after the call that gave it.
std::string MosquittoErrorText(int result, int errnoValue);

}  // namespace pelmora::ctl
