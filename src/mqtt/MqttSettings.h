#pragma once

// Everything the publisher needs to reach a broker, from the MQTT options of the command line.

#include <cstddef>
#include <optional>
#include <string>

#include "mqtt/BrokerUrl.h"

namespace pelmora::ctl {

inline constexpr const char* kMqttPasswordVariable = "PELMORA_MQTT_PASSWORD";
inline constexpr std::size_t kDefaultMqttQueue = 10000;
inline constexpr std::size_t kMaxMqttQueue = 1000000;

// The options as given; each is absent when not on the command line.
struct MqttOptionValues {
    std::optional<std::string> url = std::nullopt;
    std::optional<std::string> user = std::nullopt;
    std::optional<std::string> passwordFile = std::nullopt;
    std::optional<std::string> caFile = std::nullopt;
    std::optional<std::size_t> queue = std::nullopt;  // already checked against kMaxMqttQueue
};

struct MqttSettings {
    BrokerUrl broker;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> caFile;
    // Readings held while the broker is away; beyond it the oldest go.
    std::size_t queueLimit = kDefaultMqttQueue;
};

// Nothing when --mqtt is not given. The password comes from the password file, else from
// passwordVariable (the value of PELMORA_MQTT_PASSWORD, or null), and only with a user.
// Throws CtlFailure(Usage) naming the option at fault.
std::optional<MqttSettings> ResolveMqttSettings(const MqttOptionValues& values,
                                                const char* passwordVariable);

}  // namespace pelmora::ctl
