// serve --mqtt against a real broker: readings as watch publishes them, and the retained
// discovery configurations a dashboard finds the load by.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <set>

#include "ServeFixture.h"
#include "TestBroker.h"
#include "TestSubscriber.h"

namespace pelmora::ctl::test {
namespace {

constexpr milliseconds kArrival{10000};

// Text that is not a JSON object gives an empty object, so a bad payload shows up as missing keys
// in the checks that follow.
QJsonObject JsonOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Adds a broker to the serve fixture. StartBroker has to run before Url, which takes the port from
// the running broker. The path in that URL, lab/bench, is the prefix of the topics the tests
// expect, followed by the unit number: lab/bench/3/reading for unit 3.
class ServeMqttTest : public ServeFixture {
  protected:
    void StartBroker() {
        const auto dir = home.path() / "broker";
        std::filesystem::create_directory(dir);
        broker = std::make_unique<TestBroker>(dir);
    }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(broker->port()) + "/lab/bench"; }

    std::unique_ptr<TestBroker> broker;
};

// What one discovery configuration must say about its quantity. The key does double duty: it is a
// level of the configuration's topic and the name of the field in the published reading.
struct SensorCase {
    const char* key;
    const char* unit;
    // A configuration without the key passes for "" too, because a missing JSON value reads as an
    // empty string.
    const char* deviceClass;  // "" for none
    const char* stateClass;
};

const SensorCase kSensors[] = {
    {"voltage_V", "V", "voltage", "measurement"},
    {"current_A", "A", "current", "measurement"},
    {"power_W", "W", "power", "measurement"},
    {"resistance_ohm", "Ω", "", "measurement"},
    {"temperature1_C", "°C", "temperature", "measurement"},
    {"temperature2_C", "°C", "temperature", "measurement"},
    {"capacity_mAh", "mAh", "", "total_increasing"},
    {"energy_Wh", "Wh", "energy", "total_increasing"},
    {"running_time_min", "min", "duration", "total_increasing"},
};

TEST_F(ServeMqttTest, DiscoveryIsRetainedOnePerQuantityWithItsDeviceAndAvailability) {
    // A unit other than 1 shows that the number given on the command line reaches the topics and
    // the device identifier, both of which end up carrying the 3.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--unit", "3"}));
    StartBroker();
    ASSERT_NO_FATAL_FAILURE(StartServe({"--unit", "3", "--mqtt", Url(), "--mqtt-discovery",
                                        "homeassistant", "--interval", "0.2"}));
    TestSubscriber readings(broker->port(), "lab/bench/#");
    // Counts messages on every topic under lab/bench, status messages included, so four messages
    // are not necessarily four readings.
    ASSERT_TRUE(readings.waitFor([](const auto& m) { return m.size() >= 4; }, kArrival));
    // A dashboard that comes later finds the configurations kept by the broker.
    TestSubscriber dashboard(broker->port(), "homeassistant/#");
    ASSERT_TRUE(dashboard.waitFor([](const auto& m) { return m.size() >= std::size(kSensors); }, kArrival));
    const auto messages = dashboard.messages();
    // The wait above is content with nine or more; this fails on a tenth configuration that the
    // table does not know.
    ASSERT_EQ(messages.size(), std::size(kSensors));
    std::set<QString> uniqueIds;
    for (const SensorCase& c : kSensors) {
        SCOPED_TRACE(c.key);
        const std::string topic = std::string("homeassistant/sensor/pelmora_lab_bench_3/") + c.key + "/config";
        const auto found = std::find_if(messages.begin(), messages.end(),
                                        [&](const Received& r) { return r.topic == topic; });
        // Fatal, since found is dereferenced from here on.
        ASSERT_NE(found, messages.end());
        EXPECT_TRUE(found->retained);
        const QJsonObject config = JsonOf(found->payload);
        ASSERT_FALSE(config.isEmpty()) << found->payload;
        uniqueIds.insert(config["unique_id"].toString());
        EXPECT_EQ(config["state_topic"].toString(), "lab/bench/3/reading");
        EXPECT_EQ(config["value_template"].toString(), QString("{{ value_json.") + c.key + " }}");
        EXPECT_EQ(config["unit_of_measurement"].toString(), QString::fromUtf8(c.unit));
        EXPECT_EQ(config["device_class"].toString(), c.deviceClass);
        EXPECT_EQ(config["state_class"].toString(), c.stateClass);
        // Two topics, one for serve as a whole and one for the unit. With the mode "all", Home
        // Assistant shows the quantity as available only while both say so.
        const QJsonArray availability = config["availability"].toArray();
        ASSERT_EQ(availability.size(), 2);
        EXPECT_EQ(availability[0].toObject()["topic"].toString(), "lab/bench/status");
        EXPECT_EQ(availability[1].toObject()["topic"].toString(), "lab/bench/3/status");
        EXPECT_EQ(config["availability_mode"].toString(), "all");
        const QJsonObject device = config["device"].toObject();
        EXPECT_EQ(device["identifiers"].toArray().at(0).toString(), "pelmora_lab_bench_3");
        EXPECT_EQ(device["manufacturer"].toString(), "Pelmora");
        // Every key a configuration reads is in the readings the unit publishes.
        const auto reading = readings.last("lab/bench/3/reading");
        ASSERT_TRUE(reading);
        EXPECT_TRUE(JsonOf(*reading).contains(c.key)) << *reading;
    }
    // The set drops duplicates, so two configurations sharing an id, or lacking one, leave fewer
    // than nine.
    EXPECT_EQ(uniqueIds.size(), std::size(kSensors));
    EXPECT_EQ(readings.last("lab/bench/3/status"), "online");
    EXPECT_EQ(StopServe(), 0) << serve->err();
    // Waited for rather than read at once, because the message travels through the broker and may
    // reach the subscriber after serve has exited.
    EXPECT_TRUE(readings.waitForLast("lab/bench/3/status", "offline", kArrival));
}

TEST_F(ServeMqttTest, FetchAnswersFromTheLatestPublishedReading) {
    // Register 4 holds the current in hundredths of an ampere: 150 is answered as "1.50" and
    // published as the number 1.5.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--set", "4=150"}));
    StartBroker();
    // Subscribed before serve starts, so the first reading is seen. No unit is given here, and the
    // topic carries 1.
    TestSubscriber readings(broker->port(), "lab/bench/1/reading");
    ASSERT_NO_FATAL_FAILURE(StartServe({"--mqtt", Url(), "--interval", "0.2"}));
    ASSERT_TRUE(readings.waitFor([](const auto& m) { return !m.empty(); }, kArrival));
    const auto client = Connect();
    // No MEASure was asked for: the reading is the MQTT poll's.
    const auto fetched = client->Query("FETC:CURR?");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(*fetched, "1.50");
    // The wait above has already seen a message on this topic, so back() has an element to return.
    // Which reading it is does not matter, as the set current stays the same throughout.
    const QJsonObject published = JsonOf(readings.payloadsOn("lab/bench/1/reading").back());
    EXPECT_DOUBLE_EQ(published["current_A"].toDouble(), 1.5);
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// A broker that comes back refusing ends serve with status 9, and the input a client switched
// on goes off first.
TEST_F(ServeMqttTest, ABrokerThatRefusesEndsServeWithTheInputOff) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    StartBroker();
    // Kept because serve holds on to the address it was started with: the second broker must
    // listen on the same port to be the one it comes back to.
    const int brokerPort = broker->port();
    ASSERT_NO_FATAL_FAILURE(StartServe({"--mqtt", Url(), "--interval", "0.2"}));
    // The client is a temporary and is gone at the end of this statement, so no client is left to
    // switch the input off.
    EXPECT_EQ(Connect()->Query("INP ON;INP?"), "1");
    broker->stop();
    const auto dir = home.path() / "strict";
    std::filesystem::create_directory(dir);
    // The same port, but now a user and password are required, and the URL serve was given has
    // neither.
    broker = std::make_unique<TestBroker>(
        dir, BrokerOptions{.port = brokerPort, .user = "bench", .password = "s3cret"});
    // The long limit leaves room for serve to notice the loss and connect again before it can be
    // refused.
    EXPECT_EQ(serve->waitExit(milliseconds(30000)), 9) << serve->err();
    EXPECT_NE(serve->err().find("refused (Not authorized)"), std::string::npos) << serve->err();
    EXPECT_NE(serve->err().find("off, confirmed"), std::string::npos) << serve->err();
    // The message above is only what serve says; the load's trace shows that a 0 was really
    // written to the input register last.
    EXPECT_EQ(LastWritten(2), 0);
}

TEST_F(ServeMqttTest, DiscoveryAndIntervalNeedTheBroker) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // The first two leave out --mqtt. The third has it, but names a discovery format other than
    // homeassistant, so it is the value that is turned down.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"serve", "--mqtt-discovery", "homeassistant"},
          std::vector<std::string>{"serve", "--interval", "1"},
          std::vector<std::string>{"serve", "--mqtt", "mqtt://127.0.0.1/x", "--mqtt-discovery", "other"}}) {
        // The load is running, so a missing device is not what makes these end with status 2.
        const CtlRun run = Ctl(words);
        EXPECT_EQ(run.status, 2) << run.err;
    }
}

}  // namespace
}  // namespace pelmora::ctl::test
