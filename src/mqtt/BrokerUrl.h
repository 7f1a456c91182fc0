#pragma once

// Where readings go: mqtt://HOST[:PORT]/TOPIC-PREFIX, or mqtts:// for TLS.

#include <string>
#include <string_view>

namespace pelmora::ctl {

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

struct BrokerUrl {
    std::string host;  // an IPv6 address without its brackets
    int port = kMqttPort;
    std::string prefix;  // topic levels without a leading or trailing '/'
    bool tls = false;    // mqtts://

    bool operator==(const BrokerUrl&) const = default;
};

// defaultPort stands where an mqtt:// URL names none; mqtts:// has kMqttTlsPort. Throws
// CtlFailure(Usage) saying what is wrong, the URL shown without a user or password in it.
BrokerUrl ParseBrokerUrl(std::string_view text, int defaultPort);

// The URL as the user would write it, for messages.
std::string BrokerName(const BrokerUrl& url);

}  // namespace pelmora::ctl
