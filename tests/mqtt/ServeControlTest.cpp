// serve --mqtt-control against a real broker: a dashboard switches the input, sets the value
// and chooses the mode through the command topics, each carried out as its SCPI command with
// the same checks; the states it sees are the load's own; a refused command leaves the load
// as it was and says why on the error topic and on stderr.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <filesystem>

#include "ServeFixture.h"
#include "TestBroker.h"
#include "TestSubscriber.h"

namespace pelmora::ctl::test {
namespace {

constexpr milliseconds kArrival{10000};
const std::string kId = "pelmora_lab_bench_1";

QJsonObject JsonOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class ServeControlTest : public ServeFixture {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartLoad({"--set", "4=150"}));
        const auto dir = home.path() / "broker";
        std::filesystem::create_directory(dir);
        broker = std::make_unique<TestBroker>(dir);
    }
    std::string Url() const {
        return "mqtt://127.0.0.1:" + std::to_string(broker->port()) + "/lab/bench";
    }
    void StartControlled(std::vector<std::string> extra = {}) {
        std::vector<std::string> words{"--mqtt", Url(), "--mqtt-control", "--interval", "0.5"};
        words.insert(words.end(), extra.begin(), extra.end());
        StartServe(words);
    }
    // The next reading after now whose key holds the value, as the dashboard would show it.
    bool ShownAs(TestSubscriber& readings, const QString& key, const QJsonValue& value) {
        return readings.waitFor(
            [&](const std::vector<Received>& all) {
                for (auto m = all.rbegin(); m != all.rend(); ++m) {
                    if (m->topic == "lab/bench/1/reading") return JsonOf(m->payload)[key] == value;
                }
                return false;
            },
            kArrival);
    }
    // The dashboard's switch, and the reading that shows the load followed it.
    bool Switched(TestSubscriber& readings, const std::string& payload) {
        // serve subscribes before it publishes: once a reading is here, a command is heard.
        const bool heard = readings.waitFor(
            [](const std::vector<Received>& all) {
                return std::any_of(all.begin(), all.end(), [](const Received& m) {
                    return m.topic == "lab/bench/1/reading";
                });
            },
            kArrival);
        if (!heard) return false;
        readings.publish("lab/bench/1/input/set", payload);
        return ShownAs(readings, "input", payload == "ON" ? "on" : "off");
    }
    // Waits for a reading newer than any so far.
    bool FreshReading(TestSubscriber& readings) {
        const std::size_t seen = readings.payloadsOn("lab/bench/1/reading").size();
        return readings.waitFor(
            [&](const std::vector<Received>& all) {
                return static_cast<std::size_t>(
                           std::count_if(all.begin(), all.end(), [](const Received& m) {
                               return m.topic == "lab/bench/1/reading";
                           })) > seen;
            },
            kArrival);
    }
    std::size_t WritesTo(std::uint8_t reg) const {
        std::size_t writes = 0;
        for (const auto& frame : Requests()) {
            writes += frame.bytes.size() == 8 && frame.bytes[1] == 0x06 && frame.bytes[3] == reg;
        }
        return writes;
    }

    std::unique_ptr<TestBroker> broker;
};

// Each configuration in the form Home Assistant's MQTT discovery documents for its component.
TEST_F(ServeControlTest, DiscoveryOfTheControlsFollowsTheDashboardsSchema) {
    ASSERT_NO_FATAL_FAILURE(StartControlled());
    TestSubscriber dashboard(broker->port(), "homeassistant/#");
    const struct {
        const char* component;
        const char* key;
        bool commands;
    } controls[] = {{"switch", "input", true},
                    {"select", "mode", true},
                    {"number", "set_value", true},
                    {"binary_sensor", "link", false}};
    ASSERT_TRUE(dashboard.waitFor([&](const auto& m) { return m.size() >= std::size(controls); },
                                  kArrival));
    for (const auto& c : controls) {
        SCOPED_TRACE(c.component);
        const auto payload = dashboard.last(std::string("homeassistant/") + c.component + "/" +
                                            kId + "/" + c.key + "/config");
        ASSERT_TRUE(payload);
        const QJsonObject config = JsonOf(*payload);
        EXPECT_EQ(config["unique_id"].toString().toStdString(), kId + "_" + c.key);
        EXPECT_FALSE(config["name"].toString().isEmpty());
        EXPECT_EQ(config.contains("command_topic"), c.commands);
        if (c.commands) {
            EXPECT_EQ(config["command_topic"].toString().toStdString(),
                      std::string("lab/bench/1/") + c.key + "/set");
            EXPECT_EQ(config["state_topic"].toString(), "lab/bench/1/reading");
            EXPECT_EQ(config["value_template"].toString().toStdString(),
                      std::string("{{ value_json.") + c.key + " }}");
        } else {
            EXPECT_EQ(config["state_topic"].toString(), "lab/bench/1/status");
            EXPECT_EQ(config["device_class"].toString(), "connectivity");
        }
        const QJsonArray availability = config["availability"].toArray();
        ASSERT_FALSE(availability.isEmpty());
        EXPECT_EQ(availability[0].toObject()["topic"].toString(), "lab/bench/status");
        const QJsonObject device = config["device"].toObject();
        EXPECT_EQ(device["identifiers"].toArray().at(0).toString().toStdString(), kId);
    }
    const QJsonObject select =
        JsonOf(*dashboard.last("homeassistant/select/" + kId + "/mode/config"));
    EXPECT_EQ(select["options"].toArray(), QJsonArray({"cc", "cv", "cw", "cr"}));
    const QJsonObject number =
        JsonOf(*dashboard.last("homeassistant/number/" + kId + "/set_value/config"));
    EXPECT_EQ(number["min"].toDouble(), 0);
    EXPECT_EQ(number["max"].toDouble(), 50) << "the load's rating in cc";
    EXPECT_EQ(number["step"].toDouble(), 0.01) << "the register's last digit";
    EXPECT_EQ(number["unit_of_measurement"].toString(), "A");
    const QJsonObject input =
        JsonOf(*dashboard.last("homeassistant/switch/" + kId + "/input/config"));
    EXPECT_EQ(input["payload_on"].toString(), "ON");
    EXPECT_EQ(input["state_on"].toString(), "on") << "as a reading says it";
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

TEST_F(ServeControlTest, TheSwitchSwitchesTheLoadAndTheStateIsTheLoads) {
    ASSERT_NO_FATAL_FAILURE(StartControlled());
    TestSubscriber readings(broker->port(), "lab/bench/#");
    ASSERT_TRUE(ShownAs(readings, "input", "off"));
    ASSERT_TRUE(Switched(readings, "ON")) << serve->err();
    EXPECT_EQ(LastWritten(2), 1) << "the on in the trace";
    ASSERT_TRUE(Switched(readings, "OFF")) << serve->err();
    EXPECT_EQ(LastWritten(2), 0);
    // Quick clicks end as the last of them asked: off.
    readings.publish("lab/bench/1/input/set", "ON");
    readings.publish("lab/bench/1/input/set", "OFF");
    ASSERT_TRUE(FreshReading(readings));
    ASSERT_TRUE(ShownAs(readings, "input", "off")) << serve->err();
    EXPECT_EQ(LastWritten(2), 0);
    // An input the dashboard switched on is serve's to switch off when it ends.
    ASSERT_TRUE(Switched(readings, "ON")) << serve->err();
    EXPECT_EQ(StopServe(), 0) << serve->err();
    EXPECT_NE(serve->err().find("the input switched on through serve is off, confirmed"),
              std::string::npos)
        << serve->err();
    EXPECT_EQ(LastWritten(2), 0);
}

// Two faults: the dashboard's on, then serve killed outright while the broker is gone too.
// The off guard armed for that input switches it off.
TEST_F(ServeControlTest, AnInputOnFromTheDashboardIsOffWhenServeIsKilledWithTheBrokerGone) {
    ASSERT_NO_FATAL_FAILURE(StartControlled());
    {
        TestSubscriber readings(broker->port(), "lab/bench/#");
        ASSERT_TRUE(Switched(readings, "ON")) << serve->err();
    }
    broker->stop();
    serve->signal(SIGKILL);
    EXPECT_TRUE(loadsim::test::WaitUntil(
        [&] {
            return Ctl({"read", "--json"}).out.find("\"input\":\"off\"") != std::string::npos;
        },
        milliseconds(2500)));
    EXPECT_EQ(LastWritten(2), 0);
}

TEST_F(ServeControlTest, TheModeAndTheSetValueAreThoseOfThePresentMode) {
    ASSERT_NO_FATAL_FAILURE(StartControlled());
    TestSubscriber watcher(broker->port(), "#");
    // serve subscribes before it publishes: once a reading is here, a command is heard.
    ASSERT_TRUE(ShownAs(watcher, "set_value", 1.5));
    watcher.publish("lab/bench/1/set_value/set", "2.5");
    ASSERT_TRUE(ShownAs(watcher, "set_value", 2.5)) << serve->err();
    EXPECT_EQ(LastWritten(4), 250) << "cc: the current's register";
    watcher.publish("lab/bench/1/mode/set", "cv");
    ASSERT_TRUE(ShownAs(watcher, "mode", "cv")) << serve->err();
    EXPECT_EQ(LastWritten(1), 2);
    // The number now sets volts, up to the load's 60 V, in the register's tenths.
    ASSERT_TRUE(watcher.waitFor(
        [](const std::vector<Received>& all) {
            for (auto m = all.rbegin(); m != all.rend(); ++m) {
                if (m->topic == "homeassistant/number/" + kId + "/set_value/config") {
                    return JsonOf(m->payload)["unit_of_measurement"].toString() == "V";
                }
            }
            return false;
        },
        kArrival));
    const QJsonObject number =
        JsonOf(*watcher.last("homeassistant/number/" + kId + "/set_value/config"));
    EXPECT_EQ(number["max"].toDouble(), 60);
    EXPECT_EQ(number["step"].toDouble(), 0.1);
    watcher.publish("lab/bench/1/set_value/set", "12.5");
    ASSERT_TRUE(ShownAs(watcher, "set_value", 12.5)) << serve->err();
    EXPECT_EQ(LastWritten(3), 125) << "cv: the voltage's register";
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// Refused as SCPI refuses them, or before: nothing written, the state as the load holds it,
// and the reason on the error topic and in one stderr line each. A retained command is one
// the broker kept from before serve was there: it is not carried out either.
TEST_F(ServeControlTest, ARefusedCommandLeavesTheLoadAsItHoldsItAndSaysWhy) {
    TestSubscriber watcher(broker->port(), "lab/bench/#");
    watcher.publish("lab/bench/1/input/set", "ON", true);
    ASSERT_TRUE(watcher.waitForLast("lab/bench/1/input/set", "ON", kArrival));
    ASSERT_NO_FATAL_FAILURE(StartControlled());
    const auto errorsSoFar = [](const std::vector<Received>& all) {
        return std::count_if(all.begin(), all.end(),
                             [](const Received& m) { return m.topic == "lab/bench/1/error"; });
    };
    ASSERT_TRUE(watcher.waitFor([&](const auto& all) { return errorsSoFar(all) >= 1; }, kArrival))
        << serve->err();
    const struct {
        const char* topic;
        const char* payload;
        const char* says;
    } cases[] = {
        {"input", "ON", "a retained command is kept by the broker from before"},
        {"set_value", "99", "CURR 99: -222,\"Data out of range"},
        {"set_value", "1.255", "CURR 1.255: -222,\"Data out of range"},
        {"set_value", "1;INP ON", "the set value is a number"},
        {"input", "on please", "the input takes ON or OFF"},
        {"mode", "turbo", "the mode is one of cc, cv, cw, cr"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.payload);
        if (i > 0) watcher.publish(std::string("lab/bench/1/") + c.topic + "/set", c.payload);
        ASSERT_TRUE(watcher.waitFor(
            [&](const auto& all) { return errorsSoFar(all) >= static_cast<long>(i + 1); },
            kArrival))
            << serve->err();
        const QJsonObject error = JsonOf(watcher.payloadsOn("lab/bench/1/error").back());
        EXPECT_EQ(error["command"].toString().toStdString(),
                  std::string("lab/bench/1/") + c.topic + "/set");
        EXPECT_EQ(error["payload"].toString().toStdString(), c.payload);
        EXPECT_NE(error["error"].toString().toStdString().find(c.says), std::string::npos)
            << error["error"].toString().toStdString();
    }
    ASSERT_TRUE(FreshReading(watcher));
    const QJsonObject reading = JsonOf(watcher.payloadsOn("lab/bench/1/reading").back());
    EXPECT_EQ(reading["set_value"].toDouble(), 1.5);
    EXPECT_EQ(reading["input"].toString(), "off");
    EXPECT_EQ(WritesTo(2) + WritesTo(4), 0U) << "not a write to the input or the current";
    EXPECT_EQ(StopServe(), 0) << serve->err();
    const std::string err = serve->err();
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = err.find("was not carried out: ", at)) != std::string::npos;
         ++at) {
        ++lines;
    }
    EXPECT_EQ(lines, std::size(cases)) << err;
}

// Without --mqtt-control nothing is taken from the broker; with --mqtt-discovery-remove every
// configuration the unit's serve announced is removed, without the port being opened.
TEST_F(ServeControlTest, NoControlUnlessAskedAndTheConfigurationsRemovedOnRequest) {
    ASSERT_NO_FATAL_FAILURE(
        StartServe({"--mqtt", Url(), "--mqtt-discovery", "homeassistant", "--interval", "0.5"}));
    TestSubscriber watcher(broker->port(), "#");
    ASSERT_TRUE(ShownAs(watcher, "input", "off"));
    watcher.publish("lab/bench/1/input/set", "ON");
    ASSERT_TRUE(FreshReading(watcher));
    ASSERT_TRUE(FreshReading(watcher));
    EXPECT_EQ(JsonOf(watcher.payloadsOn("lab/bench/1/reading").back())["input"].toString(), "off");
    EXPECT_EQ(WritesTo(2), 0U);
    EXPECT_EQ(StopServe(), 0) << serve->err();
    ASSERT_NO_FATAL_FAILURE(StartControlled());
    ASSERT_TRUE(watcher.waitFor(
        [](const auto& all) {
            return std::any_of(all.begin(), all.end(), [](const Received& m) {
                return m.topic == "homeassistant/switch/" + kId + "/input/config";
            });
        },
        kArrival));
    EXPECT_EQ(StopServe(), 0) << serve->err();
    const std::size_t before = Requests().size();

    const CtlRun removal = Ctl({"serve", "--mqtt", Url(), "--mqtt-discovery-remove"});
    EXPECT_EQ(removal.status, 0) << removal.err;
    EXPECT_EQ(Requests().size(), before) << "the load was not asked";
    TestSubscriber later(broker->port(), "homeassistant/#");
    EXPECT_FALSE(later.waitFor([](const auto& all) { return !all.empty(); }, milliseconds(500)))
        << "a configuration is still retained: " << later.messages().front().topic;
}

}  // namespace
}  // namespace pelmora::ctl::test
