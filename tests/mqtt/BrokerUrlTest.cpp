#include <gtest/gtest.h>

#include "mqtt/BrokerUrl.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {
namespace {

TEST(BrokerUrl, ReadsHostPortAndPrefix) {
    const struct {
        const char* text;
        BrokerUrl url;
    } cases[] = {
        {"mqtt://broker/lab", {"broker", 1883, "lab"}},
        {"mqtt://broker.lab.example:1884/lab/bench3", {"broker.lab.example", 1884, "lab/bench3"}},
        {"MQTT://10.0.0.7:65535/a", {"10.0.0.7", 65535, "a"}},
        {"mqtt://[::1]/lab", {"::1", 1883, "lab"}},
        {"mqtt://[fe80::1]:1/lab", {"fe80::1", 1, "lab"}},
        {"mqtt://host_1/prüfstand/7", {"host_1", 1883, "prüfstand/7"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseBrokerUrl(c.text, kMqttPort), c.url) << c.text;
    }
}

TEST(BrokerUrl, TakesTheDefaultPortOnlyWhereNoneIsGiven) {
    EXPECT_EQ(ParseBrokerUrl("mqtt://b/lab", kMqttTlsPort).port, 8883);
    EXPECT_EQ(ParseBrokerUrl("mqtt://b:1883/lab", kMqttTlsPort).port, 1883);
}

TEST(BrokerUrl, RefusesWhatIsMalformedSayingWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "is not mqtt://"},
        {"broker/lab", "is not mqtt://"},
        {"http://broker/lab", "is not mqtt://"},
        {"mqtt:/broker/lab", "is not mqtt://"},
        {"mqtt://", "names no host"},
        {"mqtt:///lab", "names no host"},
        {"mqtt://:1883/lab", "names no host"},
        {"mqtt://broker", "names no topic prefix"},
        {"mqtt://broker/", "names no topic prefix"},
        {"mqtt://broker:/lab", "port"},
        {"mqtt://broker:0/lab", "port"},
        {"mqtt://broker:65536/lab", "port"},
        {"mqtt://broker:-1/lab", "port"},
        {"mqtt://broker:18x3/lab", "port"},
        {"mqtt://broker:1883:1/lab", "port"},
        {"mqtt://bro ker/lab", "host name"},
        {"mqtt://[::1/lab", "without its ']'"},
        {"mqtt://[]/lab", "IPv6"},
        {"mqtt://[::g]/lab", "IPv6"},
        {"mqtt://[::1]x/lab", "not ':PORT'"},
        {"mqtts://broker", "names no topic prefix"},
        {"mqtt://broker/lab/", "empty level"},
        {"mqtt://broker//lab", "empty level"},
        {"mqtt://broker/lab//bench", "empty level"},
        {"mqtt://broker/lab/+", "'+' or '#'"},
        {"mqtt://broker/lab#1", "'+' or '#'"},
        {"mqtt://broker/$SYS/lab", "'$'"},
        {"mqtt://broker/lab\tbench", "printable UTF-8"},
        {"mqtt://broker/lab\xff", "printable UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            ParseBrokerUrl(c.text, kMqttPort);
            ADD_FAILURE() << "taken: " << c.text;
        } catch (const CtlFailure& e) {
            EXPECT_EQ(e.status, ExitStatus::Usage);
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with("--mqtt: '" + std::string(c.text) + "'")) << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << c.text << " -> " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// A password is never echoed, whatever else is wrong with the URL.
TEST(BrokerUrl, AUrlWithAUserOrPasswordIsRefusedWithoutEchoingThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"mqtt://user:secret@broker/lab", "--mqtt: 'mqtt://…@broker/lab'"},
        {"mqtt://user@broker/lab", "--mqtt: 'mqtt://…@broker/lab'"},
        {"mqtts://user:secret@broker:99999/lab", "--mqtt: 'mqtts://…@broker:99999/lab'"},
        {"MQTT://user:sec@ret@broker/lab", "--mqtt: 'MQTT://…@broker/lab'"},
    };
    for (const auto& [text, shown] : cases) {
        try {
            ParseBrokerUrl(text, kMqttPort);
            ADD_FAILURE() << "taken: " << text;
        } catch (const CtlFailure& e) {
            const std::string message = e.what();
            EXPECT_TRUE(message.starts_with(shown)) << message;
            EXPECT_NE(message.find("use --mqtt-user and --mqtt-password-file"), std::string::npos);
            EXPECT_EQ(message.find("sec"), std::string::npos) << message;
            EXPECT_EQ(message.find("user:"), std::string::npos) << message;
        }
    }
}

TEST(BrokerUrl, MqttsMeansTlsWithItsOwnDefaultPort) {
    const BrokerUrl url = ParseBrokerUrl("mqtts://broker/lab", kMqttPort);
    EXPECT_TRUE(url.tls);
    EXPECT_EQ(url.port, kMqttTlsPort);
    EXPECT_EQ(ParseBrokerUrl("MQTTS://broker:9000/lab", kMqttPort).port, 9000);
    EXPECT_FALSE(ParseBrokerUrl("mqtt://broker/lab", kMqttPort).tls);
    EXPECT_EQ(BrokerName(url), "mqtts://broker:8883/lab");
}

TEST(BrokerUrl, NamesItselfAsWritten) {
    EXPECT_EQ(BrokerName({"broker", 1883, "lab/bench3"}), "mqtt://broker:1883/lab/bench3");
    EXPECT_EQ(BrokerName({"::1", 8883, "lab"}), "mqtt://[::1]:8883/lab");
}

}  // namespace
}  // namespace pelmora::ctl
