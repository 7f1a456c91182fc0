#include <gtest/gtest.h>

#include <algorithm>

#include "TestBroker.h"
#include "TestSubscriber.h"
#include "mqtt/MqttPublisher.h"

namespace pelmora::ctl {
namespace {

using test::BrokerOptions;
using test::Received;
using test::SubscriberOptions;
using test::TempDir;
using test::TestBroker;
using test::TestSubscriber;
using test::WaitUntil;
using std::chrono::milliseconds;

// The upper limit for one arrival or notice. It is generous because it costs time only when a test
// fails.
constexpr milliseconds kArrival{10000};

// The prefix "lab/bench" heads the topics the tests look for, such as lab/bench/1/reading, and
// ends the URL that the notices quote.
MqttSettings Settings(int port, std::size_t queueLimit = kDefaultMqttQueue) {
    MqttSettings settings;
    settings.broker = {"127.0.0.1", port, "lab/bench"};
    settings.queueLimit = queueLimit;
    return settings;
}

std::string Reading(int n) {
    return "{\"n\":" + std::to_string(n) + "}";
}

// Both ends are included: Readings(0, 38, 2) gives the 20 even readings 0, 2, ... 38.
std::vector<std::string> Readings(int from, int to, int step = 1) {
    std::vector<std::string> out;
    for (int n = from; n <= to; n += step) out.push_back(Reading(n));
    return out;
}

// Notices gathered across calls, so that a test can wait for one to appear.
class NoticeLog {
  public:
    // Keeps a reference, so the publisher has to be declared before its log.
    explicit NoticeLog(MqttPublisher& publisher) : publisher(publisher) {}
    bool waitFor(const std::string& part, milliseconds timeout = kArrival) {
        return WaitUntil([&] { return has(part); }, timeout);
    }
    // takeNotices() hands over what has come since the last call, so the lines are kept here and
    // the search covers the old ones too. Without that, a notice fetched while looking for another
    // text would be lost to later checks.
    bool has(const std::string& part) {
        for (std::string& n : publisher.takeNotices()) lines.push_back(std::move(n));
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    // The search for "" is made for its side effect of fetching the newest notices; its result is
    // not used. The reference stays tied to this log and its contents grow with later calls.
    const std::vector<std::string>& all() {
        has("");
        return lines;
    }

  private:
    MqttPublisher& publisher;
    std::vector<std::string> lines;
};

// Puts the notices one per line into the message of a failed check.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

TEST(MqttPublisher, EveryReadingOnceInOrderWithRetainedStatesAndACleanEnd) {
    TempDir dir;
    TestBroker broker(dir.path());
    // Subscribed before the publisher exists, so it sees the first "online" too, as a live message
    // without the retain flag.
    TestSubscriber watcher(broker.port(), "lab/bench/#");
    MqttPublisher publisher(Settings(broker.port()));
    NoticeLog notices(publisher);

    publisher.setUnitStatus(1, UnitStatus::Online);
    publisher.setUnitStatus(2, UnitStatus::Silent);
    // Even n go to unit 1 and odd n to unit 2, so order can be checked for each topic by itself.
    for (int n = 0; n < 40; ++n) publisher.publishReading(1 + n % 2, Reading(n));
    // 40 readings, 2 unit states and the program's own "online" make 43 messages.
    ASSERT_TRUE(watcher.waitFor([](const auto& all) { return all.size() >= 43; }, kArrival))
        << watcher.messages().size() << " messages\n" << broker.log();

    // A dashboard that subscribes later learns the states from the retained messages.
    TestSubscriber latecomer(broker.port(), "lab/bench/+/status");
    // The filter with "+" needs a level between the prefix and "status", so it does not match the
    // program's own topic; that takes a second subscriber.
    TestSubscriber programState(broker.port(), "lab/bench/status");
    ASSERT_TRUE(latecomer.waitFor([](const auto& all) { return all.size() >= 2; }, kArrival));
    ASSERT_TRUE(programState.waitFor([](const auto& all) { return !all.empty(); }, kArrival));
    EXPECT_EQ(programState.messages(),
              (std::vector<Received>{{"lab/bench/status", "online", true}}));
    auto states = latecomer.messages();
    // The order in which a broker delivers retained messages of different topics is not part of
    // the check, so they are sorted by topic first.
    std::sort(states.begin(), states.end(), [](auto& a, auto& b) { return a.topic < b.topic; });
    EXPECT_EQ(states, (std::vector<Received>{{"lab/bench/1/status", "online", true},
                                             {"lab/bench/2/status", "silent", true}}));

    publisher.setUnitStatus(1, UnitStatus::Online);  // unchanged: not sent again
    publisher.finish(milliseconds(5000));
    // The program's "offline" is the last word, after its units'.
    ASSERT_TRUE(watcher.waitFor(
        [](const std::vector<Received>& all) {
            // The retain flag is false here because the watcher's subscription was there before
            // the message; mosquitto sets the flag for messages it had stored when a client
            // subscribes.
            return !all.empty() && all.back() == Received{"lab/bench/status", "offline", false};
        },
        kArrival));
    EXPECT_EQ(watcher.payloadsOn("lab/bench/1/reading"), Readings(0, 38, 2));
    EXPECT_EQ(watcher.payloadsOn("lab/bench/2/reading"), Readings(1, 39, 2));
    // One "online" although it was set twice. The "offline" was never set by the test: finish()
    // sends it for each unit.
    EXPECT_EQ(watcher.payloadsOn("lab/bench/1/status"),
              (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(watcher.payloadsOn("lab/bench/2/status"),
              (std::vector<std::string>{"silent", "offline"}));
    EXPECT_EQ(watcher.payloadsOn("lab/bench/status"),
              (std::vector<std::string>{"online", "offline"}));
    // A first connection that succeeds gives no notice, so a "connected to" line in the tests
    // below means a return after a failure or a loss.
    EXPECT_TRUE(notices.all().empty()) << Joined(notices.all());
}

TEST(MqttPublisher, BrokerAwayKeepsTheNewestReadingsAndTellsHowManyWereDropped) {
    TempDir dir;
    TestBroker broker(dir.path(), BrokerOptions{.persistence = true});
    // A session the broker keeps over its restart, so that nothing is lost on the way to us.
    TestSubscriber watcher(broker.port(), "lab/bench/#", SubscriberOptions{.persistentId = "watcher"});
    // With a limit of 5, the 12 readings published during the outage leave 8 to 12 waiting and 1
    // to 7 dropped.
    MqttPublisher publisher(Settings(broker.port(), 5));
    NoticeLog notices(publisher);

    publisher.setUnitStatus(1, UnitStatus::Online);
    publisher.publishReading(1, Reading(0));
    // Reading 0 must have arrived before the stop, or it would compete with the later ones for the
    // five places in the queue.
    ASSERT_TRUE(watcher.waitForLast("lab/bench/1/reading", Reading(0), kArrival));

    broker.stop();
    // Publishing starts after the loss is noticed, so that the readings go to the queue and the
    // numbers of kept and dropped ones are exact.
    ASSERT_TRUE(notices.waitFor("MQTT: lost mqtt://127.0.0.1:" + std::to_string(broker.port()) +
                                "/lab/bench"))
        << Joined(notices.all());
    for (int n = 1; n <= 12; ++n) publisher.publishReading(1, Reading(n));
    // Asked once without waiting: the notice has to be there as soon as publishReading() has
    // returned.
    EXPECT_TRUE(notices.has("5 readings wait for the broker: the oldest are dropped"))
        << Joined(notices.all());

    broker.start();
    ASSERT_TRUE(watcher.waitForLast("lab/bench/1/reading", Reading(12), milliseconds(20000)))
        << Joined(notices.all()) << broker.log();
    EXPECT_TRUE(notices.waitFor("MQTT: connected to mqtt://127.0.0.1:"));
    EXPECT_TRUE(notices.has("7 readings dropped while waiting for")) << Joined(notices.all());
    // At QoS 1 a reading whose acknowledgement the stop cut off may come twice, never not at all.
    std::vector<std::string> arrived = watcher.payloadsOn("lab/bench/1/reading");
    // unique() removes equal neighbours only, so a reading that came again after a different one
    // would still fail the comparison.
    arrived.erase(std::unique(arrived.begin(), arrived.end()), arrived.end());
    std::vector<std::string> expected = {Reading(0)};
    for (const std::string& r : Readings(8, 12)) expected.push_back(r);
    EXPECT_EQ(arrived, expected);
    // The states went again, for a broker that may have lost them.
    EXPECT_TRUE(watcher.waitFor(
        [](const auto& all) {
            // One from the first connection and one from the second. The watcher also subscribes
            // anew after the restart and may get the stored state again, but that copy has the
            // retain flag set and is not counted here.
            return std::count(all.begin(), all.end(), Received{"lab/bench/status", "online", false}) >= 2;
        },
        kArrival));
}

// Discovery configurations: retained, and there again after a broker that forgot them
// (no persistence) comes back.
TEST(MqttPublisher, RetainedMessagesOutliveABrokerThatForgotThem) {
    TempDir dir;
    TestBroker broker(dir.path());
    MqttPublisher publisher(Settings(broker.port()));
    NoticeLog notices(publisher);
    publisher.setRetained("homeassistant/sensor/x/voltage/config", "{\"a\":1}");
    const auto retainedThere = [&] {
        // A new subscriber for each try, since the broker sends its stored messages at the moment
        // of subscribing. A try that meets the message live sees the retain flag unset and fails,
        // and the next try finds the stored one.
        TestSubscriber dashboard(broker.port(), "homeassistant/#");
        return dashboard.waitFor(
            [](const auto& all) {
                return !all.empty() &&
                       all.front() == Received{"homeassistant/sensor/x/voltage/config", "{\"a\":1}", true};
            },
            milliseconds(500));
    };
    ASSERT_TRUE(WaitUntil(retainedThere, kArrival)) << broker.log();
    broker.stop();
    // Restarting before the loss is noticed could blur the two connections; the wait keeps the
    // steps apart.
    ASSERT_TRUE(notices.waitFor("MQTT: lost")) << Joined(notices.all());
    broker.start();
    ASSERT_TRUE(notices.waitFor("MQTT: connected to")) << Joined(notices.all());
    EXPECT_TRUE(WaitUntil(retainedThere, kArrival)) << broker.log();
}

// Commands: what comes on a subscribed topic is taken in order, a retained one marked as
// such, other topics not at all; and the subscription is made again after the broker
// forgot it with the session.
TEST(MqttPublisher, TakesWhatComesOnItsTopicsAgainAfterTheBrokerForgotThem) {
    TempDir dir;
    TestBroker broker(dir.path());
    TestSubscriber dashboard(broker.port(), "lab/#");
    dashboard.publish("lab/bench/1/input/set", "ON", true);
    ASSERT_TRUE(dashboard.waitForLast("lab/bench/1/input/set", "ON", kArrival));
    MqttPublisher publisher(Settings(broker.port()));
    NoticeLog notices(publisher);
    publisher.subscribe("lab/bench/1/input/set");
    std::vector<MqttMessage> taken;
    const auto takenNow = [&](std::size_t n) {
        for (MqttMessage& m : publisher.takeInbound()) taken.push_back(std::move(m));
        return taken.size() >= n;
    };
    const auto takenAtLeast = [&](std::size_t n) {
        return WaitUntil([&] { return takenNow(n); }, kArrival);
    };
    ASSERT_TRUE(takenAtLeast(1));
    EXPECT_EQ(taken[0], (MqttMessage{"lab/bench/1/input/set", "ON", true}));
    dashboard.publish("lab/bench/1/mode/set", "cv");
    dashboard.publish("lab/bench/1/input/set", "OFF");
    dashboard.publish("lab/bench/1/input/set", "ON");
    ASSERT_TRUE(takenAtLeast(3));
    EXPECT_EQ(taken, (std::vector<MqttMessage>{{"lab/bench/1/input/set", "ON", true},
                                               {"lab/bench/1/input/set", "OFF", false},
                                               {"lab/bench/1/input/set", "ON", false}}));
    broker.stop();
    ASSERT_TRUE(notices.waitFor("MQTT: lost")) << Joined(notices.all());
    broker.start();
    ASSERT_TRUE(notices.waitFor("MQTT: connected to")) << Joined(notices.all());
    TestSubscriber later(broker.port(), "lab/#");
    // The subscription may follow the CONNACK by a moment: asked again until one is taken.
    EXPECT_TRUE(WaitUntil(
        [&] {
            later.publish("lab/bench/1/input/set", "OFF");
            return takenNow(4);
        },
        kArrival));
    EXPECT_EQ(taken.back(), (MqttMessage{"lab/bench/1/input/set", "OFF", false}));
}

TEST(MqttPublisher, RetriesABrokerThatIsNotThereYet) {
    TempDir dir;
    // The publisher starts first and finds nobody at this port, and the broker is then started at
    // the same one.
    const int port = test::FreePort();
    MqttPublisher publisher(Settings(port));
    NoticeLog notices(publisher);
    publisher.setUnitStatus(3, UnitStatus::Online);
    ASSERT_TRUE(notices.waitFor("MQTT: cannot reach mqtt://127.0.0.1:" + std::to_string(port) +
                                "/lab/bench (Connection refused); retrying"))
        << Joined(notices.all());

    TestBroker broker(dir.path(), BrokerOptions{.port = port});
    TestSubscriber watcher(port, "lab/bench/#");
    // It does not matter whether the watcher or the publisher reaches the broker first: a retained
    // state arrives either way, and waitForLast() does not look at the retain flag.
    EXPECT_TRUE(watcher.waitForLast("lab/bench/3/status", "online", kArrival));
    EXPECT_TRUE(notices.waitFor("MQTT: connected to mqtt://127.0.0.1:")) << Joined(notices.all());
}

MqttSettings WithUser(int port, const std::string& password) {
    MqttSettings settings = Settings(port);
    settings.user = "bench";
    settings.password = password;
    return settings;
}

TEST(MqttPublisher, SignsInWithUserAndPasswordAndSaysWhenRefused) {
    TempDir dir;
    TestBroker broker(dir.path(), BrokerOptions{.user = "bench", .password = "s3cret"});
    TestSubscriber watcher(broker.port(), "lab/bench/status",
                           SubscriberOptions{.user = "bench", .password = "s3cret"});
    {
        MqttPublisher refused(WithUser(broker.port(), "guess"));
        EXPECT_TRUE(WaitUntil([&] { return refused.refusal().has_value(); }, kArrival));
        EXPECT_EQ(refused.refusal().value_or(""), "Not authorized") << "in MQTT 5's words";
    }
    EXPECT_TRUE(watcher.payloadsOn("lab/bench/status").empty());
    MqttPublisher publisher(WithUser(broker.port(), "s3cret"));
    EXPECT_TRUE(watcher.waitForLast("lab/bench/status", "online", kArrival));
}

TEST(MqttPublisher, TrustsTheBrokerOnlyThroughTheGivenCa) {
    TempDir dir;
    TempDir otherDir;
    TestBroker broker(dir.path(), BrokerOptions{.tls = true});
    // A well-formed CA that did not sign the broker's certificate, so the refusal comes from the
    // check of the signer and not from an unreadable file.
    test::MakeCertificateAuthority(otherDir.path(), "other");
    TestSubscriber watcher(broker.port(), "lab/bench/status",
                           SubscriberOptions{.caFile = broker.caFile().string()});
    {
        MqttSettings stranger = Settings(broker.port());
        stranger.caFile = (otherDir.path() / "other.pem").string();
        MqttPublisher refused(stranger);
        EXPECT_TRUE(WaitUntil([&] { return refused.refusal().has_value(); }, kArrival));
        EXPECT_NE(refused.refusal().value_or("").find("certificate verify failed"),
                  std::string::npos)
            << refused.refusal().value_or("");
    }
    EXPECT_TRUE(watcher.payloadsOn("lab/bench/status").empty());
    MqttSettings trusted = Settings(broker.port());
    trusted.caFile = broker.caFile().string();
    MqttPublisher publisher(trusted);
    EXPECT_TRUE(watcher.waitForLast("lab/bench/status", "online", kArrival));
}

// How many notices so far hold the text.
long Told(NoticeLog& notices, const std::string& part) {
    // all() fetches the newest notices first, so the count is up to date at each call and can be
    // polled.
    const auto& all = notices.all();
    return std::count_if(all.begin(), all.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

// Each time the queue overflows anew, after the broker came back in between, stderr is told
// again: a notice given once per run would leave the second loss unsaid.
TEST(MqttPublisher, EveryNewOverflowIsToldAgain) {
    TempDir dir;
    TestBroker broker(dir.path());
    TestSubscriber watcher(broker.port(), "lab/bench/#");
    MqttPublisher publisher(Settings(broker.port(), 3));
    NoticeLog notices(publisher);
    publisher.setUnitStatus(1, UnitStatus::Online);
    // The connection has to stand before the first stop, since the loop waits for a "lost" notice.
    ASSERT_TRUE(watcher.waitForLast("lab/bench/1/status", "online", kArrival));
    const std::string dropping = "3 readings wait for the broker: the oldest are dropped";
    for (long away = 1; away <= 2; ++away) {
        SCOPED_TRACE(away);
        broker.stop();
        // The log keeps the lines of the first round, so the second round has to wait for a count
        // of 2; a search for the text would succeed at once.
        ASSERT_TRUE(WaitUntil([&] { return Told(notices, "MQTT: lost ") >= away; }, kArrival))
            << Joined(notices.all());
        // Readings 0 to 2 fill the queue, 3 overflows it and brings the notice, and 4 and 5 bring
        // no more. The count is therefore 1 in the first round and 2 in the second.
        for (int n = 0; n < 6; ++n) publisher.publishReading(1, Reading(n));
        EXPECT_EQ(Told(notices, dropping), away) << Joined(notices.all());
        for (int n = 6; n < 9; ++n) publisher.publishReading(1, Reading(n));
        EXPECT_EQ(Told(notices, dropping), away) << "told once per overflow, not per reading";
        broker.start();
        // The next round needs the connection back, because that is what makes its overflow a new
        // one.
        ASSERT_TRUE(WaitUntil([&] { return Told(notices, "MQTT: connected to") >= away; },
                              milliseconds(20000)))
            << Joined(notices.all());
    }
}

}  // namespace
}  // namespace pelmora::ctl
