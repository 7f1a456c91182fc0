// watch of several units on one line, published to a real broker: every row once under its
// unit, the link states, the last will, a broker away for five seconds, and the options.
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "CtlFixture.h"
#include "TestBroker.h"
#include "TestSubscriber.h"
#include "mqtt/MqttSettings.h"

namespace pelmora::ctl::test {
namespace {

// An upper bound, not a delay: the waits that use it return as soon as their condition holds, so
// its length costs time only when a test fails.
constexpr milliseconds kArrival{10000};

// Text that does not parse as an object gives an empty one, whose numbers read as 0. A broken row
// therefore shows up as unit 0 in the checks and not as an exception.
QJsonObject JsonOf(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::string ReadingTopic(int unit) {
    return "lab/bench/" + std::to_string(unit) + "/reading";
}

std::string StatusTopic(int unit) {
    return "lab/bench/" + std::to_string(unit) + "/status";
}

// There is no unit level in this topic. The filter "lab/bench/#" catches it along with the units'
// topics, while "lab/bench/+/reading" does not.
const std::string kProgramTopic = "lab/bench/status";

class LabTest : public CtlFixture {
  protected:
    // Each call makes a fresh numbered directory, so a second broker in the same test finds no
    // passwords, ACL or data of the one before. The new broker is running before the assignment
    // destroys the old one, so the two must not share a directory or a port.
    void StartBroker(BrokerOptions options = {}) {
        const std::filesystem::path dir = home.path() / ("broker" + std::to_string(++brokers));
        std::filesystem::create_directory(dir);
        broker = std::make_unique<TestBroker>(dir, options);
    }
    // The port is known only once StartBroker has run, so the URL cannot be built before it.
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(broker->port()) + "/lab/bench"; }
    std::string BrokerName() const {
        return "mqtt://127.0.0.1:" + std::to_string(broker->port()) + "/lab/bench";
    }

    int brokers = 0;
    std::unique_ptr<TestBroker> broker;
};

// Compares what the program printed with what a subscriber got, as exact text and in order. The
// watcher has to be subscribed before the watch starts, or it could miss the first messages.
TEST_F(LabTest, EveryRowOfTwoUnitsArrivesOnceUnderItsUnitWithItsStates) {
    ASSERT_NO_FATAL_FAILURE(
        StartLoad({"--units", "1,2", "--input", "on", "--set", "1:4=150", "--set", "2:4=275"}));
    StartBroker();
    TestSubscriber watcher(broker->port(), "lab/bench/#");
    const CtlRun run = Ctl({"watch", "--unit", "1,2", "--json", "--interval", "0.2", "--count", "5",
                            "--mqtt", Url()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("MQTT"), std::string::npos) << run.err;

    const std::vector<std::string> rows = Lines(run.out);
    // The count is one of rounds, not of rows: 5 rounds over 2 units give 10 rows.
    ASSERT_EQ(rows.size(), 10U) << run.out;
    std::map<int, std::vector<std::string>> rowsOf;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QJsonObject row = JsonOf(rows[i]);
        const int unit = row["unit"].toInt();
        // Units take turns within a round, so even indexes belong to unit 1 and odd ones to unit
        // 2. The values set above, 150 and 275, are expected as 1.50 and 2.75, which also tells a
        // row filed under the wrong unit.
        EXPECT_EQ(unit, i % 2 == 0 ? 1 : 2) << rows[i];
        EXPECT_EQ(row["set_value"].toDouble(), unit == 1 ? 1.50 : 2.75) << rows[i];
        EXPECT_EQ(row["current_A"].toDouble(), unit == 1 ? 1.50 : 2.75) << rows[i];
        rowsOf[unit].push_back(rows[i]);
    }

    // The three are one for each unit and one for the program. Messages come in on another thread
    // and may still be under way when Ctl returns, so the exact comparisons below have to wait for
    // them.
    ASSERT_TRUE(watcher.waitFor(
        [](const std::vector<Received>& all) {
            int offline = 0;
            for (const Received& r : all) offline += r.payload == "offline";
            return offline == 3;
        },
        kArrival))
        << broker->log();
    for (int unit : {1, 2}) {
        // Comparing whole lists catches a row that was lost, sent twice, out of order or published
        // under the other unit.
        EXPECT_EQ(watcher.payloadsOn(ReadingTopic(unit)), rowsOf[unit]) << "unit " << unit;
        EXPECT_EQ(watcher.payloadsOn(StatusTopic(unit)),
                  (std::vector<std::string>{"online", "offline"}))
            << "unit " << unit;
    }
    EXPECT_EQ(watcher.payloadsOn(kProgramTopic), (std::vector<std::string>{"online", "offline"}));
}

// The load plays units 1 and 2, so nobody answers for unit 9. It is placed in the middle of the
// list to show that a silent unit does not keep the next one from being read.
TEST_F(LabTest, ASilentUnitIsToldApartAndAskedOnlyForItsSettings) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--units", "1,2"}));
    StartBroker();
    TestSubscriber watcher(broker->port(), "lab/bench/#");
    const CtlRun run = Ctl({"watch", "--unit", "1,9,2", "--interval", "0.2", "--count", "2",
                            "--mqtt", Url()});
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<std::string> rows = Lines(run.out);
    // One header and 2 rounds of 3 units make 7 lines.
    ASSERT_EQ(rows.size(), 7U) << run.out;
    EXPECT_TRUE(rows[0].starts_with("time,unit,mode,input,set_value,voltage_V,")) << rows[0];
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // The time is the first column, so the text after the first comma starts with the unit.
        const std::string unitAndRest = rows[i].substr(rows[i].find(',') + 1);
        const std::string unit = unitAndRest.substr(0, unitAndRest.find(','));
        const std::string expected[] = {"1", "9", "2"};
        // Index 0 is the header, hence the i - 1: row 5 gives 4 % 3 = 1, which is unit 9. Rows
        // keep the order of the list given, not the numeric one.
        EXPECT_EQ(unit, expected[(i - 1) % 3]) << rows[i];
        // The comparison works both ways: a row of unit 9 must have nothing but empty columns
        // after the unit, and a row of another unit must not look like that.
        EXPECT_EQ(unitAndRest == "9,,,,,,,,,,,,", unit == "9") << rows[i];
    }

    ASSERT_TRUE(watcher.waitForLast(StatusTopic(9), "offline", kArrival));
    // Two silent rounds give a single "silent", so a state is published when it changes and not in
    // every round. The readings, in contrast, number one per round even without values.
    EXPECT_EQ(watcher.payloadsOn(StatusTopic(9)), (std::vector<std::string>{"silent", "offline"}));
    EXPECT_EQ(watcher.payloadsOn(ReadingTopic(9)).size(), 2U);
    for (int unit : {1, 2}) {
        EXPECT_EQ(watcher.payloadsOn(StatusTopic(unit)).front(), "online") << "unit " << unit;
    }

    // Unit 9 costs its time-out and the retry, and no request for its measurements.
    int settingsRequests = 0;
    int measurementRequests = 0;
    for (const auto& frame : Requests()) {
        // A frame starts with the unit, followed by the kind of request: 0x03 for settings and
        // 0x04 for measurements. Shorter frames are skipped before the second byte is read.
        if (frame.bytes.size() < 2 || frame.bytes[0] != 9) continue;
        settingsRequests += frame.bytes[1] == 0x03;
        measurementRequests += frame.bytes[1] == 0x04;
    }
    // 2 rounds with one request and one retry each make 4.
    EXPECT_EQ(settingsRequests, 4);
    EXPECT_EQ(measurementRequests, 0);
}

// Interrupts the watch while it is busy with units that do not answer. The stop must take effect
// before the next unit, so units 8 and 9 must not get a row.
TEST_F(LabTest, AStopIsSeenBetweenUnitsNotOnlyAfterALongRound) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // Three silent units make a round of three seconds.
    const auto ctl = StartCtl({"watch", "--unit", "1,7,8,9"});
    ASSERT_TRUE(ctl->line(kArrival));  // the header
    ASSERT_TRUE(ctl->line(kArrival));  // unit 1
    // With the row of unit 1 read, the program is at the silent units, so the signal lands inside
    // the round.
    ctl->signal(SIGINT);
    EXPECT_EQ(ctl->waitExit(kArrival), 0) << ctl->err();
    // The header, unit 1, and unit 7 if its read had begun; never the rest of the round.
    const std::vector<std::string> rows = Lines(ctl->out());
    EXPECT_LE(rows.size(), 3U) << ctl->out();
    for (const std::string& row : rows) {
        // The unit is the second column, so a row of unit 8 has ",8," right behind its time.
        EXPECT_EQ(row.find(",8,"), std::string::npos) << row;
        EXPECT_EQ(row.find(",9,"), std::string::npos) << row;
    }
}

// A killed program can send nothing itself, so the broker publishes its will. That covers the
// program's topic alone, and the unit's topic stays at "online". After SIGINT or SIGTERM the
// program signs off both.
TEST_F(LabTest, TheWillSaysOfflineWhenTheProgramDiesAndACleanEndSaysItForEveryUnit) {
    const struct {
        int signal;
        // Empty for SIGKILL, since a killed process has no exit status of its own.
        std::optional<int> status;
        const char* unitState;  // what a dashboard last hears of the unit
    } cases[] = {
        {SIGKILL, std::nullopt, "online"},
        {SIGINT, 0, "offline"},
        {SIGTERM, 0, "offline"},
    };
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    StartBroker();
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        TestSubscriber watcher(broker->port(), "lab/bench/#");
        const auto ctl = StartCtl({"watch", "--json", "--interval", "0.2", "--mqtt", Url()});
        // One broker serves all the cases, so the watcher may be handed states from an earlier
        // one. A reading shows that the new run is connected, and by then the newest state on the
        // program's topic must be its "online".
        ASSERT_TRUE(watcher.waitFor(
            [](const std::vector<Received>& all) {
                return std::any_of(all.begin(), all.end(),
                                   [](const Received& r) { return r.topic == ReadingTopic(1); });
            },
            kArrival))
            << ctl->err();
        EXPECT_EQ(watcher.last(kProgramTopic), "online");
        ctl->signal(c.signal);
        EXPECT_EQ(ctl->waitExit(milliseconds(10000)), c.status) << ctl->err();
        EXPECT_TRUE(watcher.waitForLast(kProgramTopic, "offline", kArrival));
        EXPECT_TRUE(watcher.waitForLast(StatusTopic(1), c.unitState, kArrival));
    }
}

bool Told(ChildProcess& ctl, const std::string& words) {
    // Takes in what the child has written so far without waiting, so that the function can be
    // polled from WaitUntil.
    ctl.collect(milliseconds(0));
    return ctl.err().find(words) != std::string::npos;
}

// The sum of the N in the lines "MQTT: N readings dropped while waiting for ...".
long DroppedIn(const std::string& err) {
    const std::string before = "MQTT: ";
    const std::string after = " readings dropped while waiting for";
    long dropped = 0;
    for (const std::string& line : Lines(err)) {
        // In "pelmora-ctl: MQTT: 12 readings dropped while waiting for ..." from is 13 and at is
        // 21. The number starts at 13 + 6 = 19 and is 21 - 13 - 6 = 2 characters long, which gives
        // 12.
        const std::size_t at = line.find(after);
        const std::size_t from = line.find(before);
        // Both marks have to be there. The warning that readings wait and the oldest are dropped
        // lacks the second one, so its number is not added to the sum.
        if (at == std::string::npos || from == std::string::npos) continue;
        dropped += std::stol(line.substr(from + before.size(), at - from - before.size()));
    }
    return dropped;
}

// Stops the broker under a running watch and balances the books afterwards: each printed row must
// have been delivered or counted as dropped.
TEST_F(LabTest, ABrokerAwayFiveSecondsNeitherPausesThePollingNorLosesCount) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--units", "1,2"}));
    // Without persistence the restarted broker would have forgotten the watcher's session and the
    // messages it still held for it, and the balance could not come out even.
    StartBroker(BrokerOptions{.persistence = true});
    // A session the broker keeps over its restart: what it was given reaches us.
    TestSubscriber watcher(broker->port(), "lab/bench/+/reading",
                           SubscriberOptions{.persistentId = "dashboard"});
    // The queue of 10 holds 5 rounds of two units, about one second at this interval, so five
    // seconds without a broker must overflow it.
    const auto ctl = StartCtl({"watch", "--unit", "1,2", "--json", "--interval", "0.2", "--mqtt",
                               Url(), "--mqtt-queue", "10"});
    const auto rowCount = [&] {
        ctl->collect(milliseconds(0));
        return Lines(ctl->out()).size();
    };
    // Four readings from two units show that the watch was delivering before the broker goes away.
    ASSERT_TRUE(watcher.waitFor([](const auto& all) { return all.size() >= 4; }, kArrival));

    broker->stop();
    ASSERT_TRUE(WaitUntil([&] { return Told(*ctl, "MQTT: lost " + Url()); }, kArrival))
        << ctl->err();
    // Counting from the loss on keeps the earlier rows out of it. The 50 rows awaited next are 2
    // units times 25 rounds of 0.2 s, five times what the queue holds.
    const std::size_t rowsAtLoss = rowCount();
    // Five seconds of rows at two units every 0.2 s, while nobody takes them.
    ASSERT_TRUE(WaitUntil([&] { return rowCount() >= rowsAtLoss + 50; }, milliseconds(20000)))
        << rowCount() - rowsAtLoss << " rows while the broker was away\n" << ctl->err();
    EXPECT_NE(ctl->err().find("MQTT: 10 readings wait for the broker: the oldest are dropped"),
              std::string::npos)
        << ctl->err();

    broker->start();
    // A first connection that succeeds prints nothing about MQTT, as the first test checks, so
    // these words can only come from the reconnect.
    ASSERT_TRUE(WaitUntil([&] { return Told(*ctl, "MQTT: connected to " + Url()); }, kArrival))
        << ctl->err();
    ctl->signal(SIGINT);
    // The rows are counted after the exit, when no more can be printed.
    ASSERT_EQ(ctl->waitExit(milliseconds(10000)), 0) << ctl->err();

    // Every row either reached the broker or was counted as dropped.
    const std::vector<std::string> rows = Lines(ctl->out());
    const long dropped = DroppedIn(ctl->err());
    EXPECT_GT(dropped, 0) << ctl->err();
    const auto delivered = [&] {
        // QoS 1 allows a message to come twice, so distinct payloads are counted and not messages.
        // This rests on no two rows having the same text.
        std::set<std::string> unique;
        for (const Received& r : watcher.messages()) unique.insert(r.payload);
        return unique;
    };
    // With 60 rows and 25 of them dropped, 35 distinct payloads must arrive. It is polled because
    // the broker may still be handing over messages after the program has ended.
    EXPECT_TRUE(WaitUntil([&] { return delivered().size() + dropped == rows.size(); }, kArrival))
        << delivered().size() << " delivered + " << dropped << " dropped, of " << rows.size()
        << " rows\n" << ctl->err();
    // The sum alone would also come out with a garbled payload in place of a row, so each payload
    // is looked up among the rows.
    const std::set<std::string> all(rows.begin(), rows.end());
    for (const std::string& payload : delivered()) {
        EXPECT_EQ(all.count(payload), 1U) << "not a row: " << payload;
    }
}

// Covers malformed URLs, options that need another one, unreadable files, numbers out of range and
// unit lists that do not fit. In each case the message must name the cause.
TEST_F(LabTest, OptionsThatCannotBeUsedEndWithStatusTwoBeforeAnythingIsSent) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // This URL is well-formed, so the cases that use it fail on their other options and not on the
    // address.
    const std::string url = "mqtt://127.0.0.1:1/lab/bench";
    const std::string missing = Path("missing");
    const struct {
        std::vector<std::string> words;
        std::string says;
    } cases[] = {
        {{"watch", "--mqtt", "mqtt://127.0.0.1/"}, "--mqtt: 'mqtt://127.0.0.1/' names no topic prefix"},
        {{"watch", "--mqtt", "mqtt://u:pw@127.0.0.1/lab"}, "use --mqtt-user and --mqtt-password-file"},
        {{"watch", "--mqtt-user", "bench"}, "--mqtt-user needs --mqtt URL"},
        {{"watch", "--mqtt", url, "--mqtt-password", "s3cret"}, "unknown option --mqtt-password"},
        {{"watch", "--mqtt", url, "--mqtt-password-file", missing},
         "--mqtt-password-file needs --mqtt-user"},
        {{"watch", "--mqtt", url, "--mqtt-user", "bench", "--mqtt-password-file", missing},
         "--mqtt-password-file: cannot read '" + missing + "': No such file or directory"},
        {{"watch", "--mqtt", url, "--mqtt-tls", missing}, "--mqtt-tls: cannot read '" + missing},
        {{"watch", "--mqtt", url, "--mqtt-queue", "0"},
         "--mqtt-queue: '0' is not a whole number from 1 to 1000000"},
        {{"watch", "--unit", "1,2,1"}, "--unit: '1,2,1' names unit 1 twice"},
        {{"read", "--unit", "1,2"}, "--unit: '1,2' is a list of units, which is for watch"},
    };
    for (const auto& c : cases) {
        const CtlRun run = Ctl(c.words);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Exactly one line on stderr and nothing on stdout: not even the header may be printed
        // before the options are checked.
        EXPECT_EQ(Lines(run.err).size(), 1U) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Checked after all the cases together: none of them may have sent the load a request.
    EXPECT_TRUE(Requests().empty());
}

// Tries the two sources of the password, which of them wins, and having neither.
TEST_F(LabTest, TheBrokerTakesTheUserWithAPasswordFromAFileOrTheEnvironment) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    StartBroker(BrokerOptions{.user = "bench", .password = "s3cret"});
    // The watcher follows the program's topic alone, so the messages it gets count the runs that
    // were let in: "online" and "offline" for each.
    TestSubscriber watcher(broker->port(), kProgramTopic,
                           SubscriberOptions{.user = "bench", .password = "s3cret"});
    // The file ends in a newline that the broker's password does not have, so the first case
    // passes only if the newline is left out.
    std::ofstream(Path("right")) << "s3cret\n";
    std::ofstream(Path("wrong")) << "guess\n";
    // A null variable means that the environment variable is unset. The third case pairs a wrong
    // file with the right variable: being refused there proves that the file comes first.
    const struct {
        const char* name;
        std::vector<std::string> words;
        const char* variable;
        bool admitted;
    } cases[] = {
        {"file", {"--mqtt-user", "bench", "--mqtt-password-file", Path("right")}, nullptr, true},
        {"environment", {"--mqtt-user", "bench"}, "s3cret", true},
        {"file before environment",
         {"--mqtt-user", "bench", "--mqtt-password-file", Path("wrong")}, "s3cret", false},
        {"no password", {"--mqtt-user", "bench"}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.variable != nullptr) {
            setenv(kMqttPasswordVariable, c.variable, 1);
        } else {
            // Removes a value the test process may have inherited, which would let the case
            // without a password in.
            unsetenv(kMqttPasswordVariable);
        }
        // Counts whatever has come on the topic so far, "offline" as well as "online", so that
        // each case is judged by what it adds.
        const std::size_t onlineBefore = watcher.payloadsOn(kProgramTopic).size();
        std::vector<std::string> words{"watch", "--count", "2", "--interval", "0.2", "--mqtt", Url()};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const CtlRun run = Ctl(words);
        unsetenv(kMqttPasswordVariable);
        EXPECT_EQ(run.status, c.admitted ? 0 : 9) << run.err;
        if (c.admitted) {
            // The header and 2 rows, one for each round.
            EXPECT_EQ(Lines(run.out).size(), 3U) << run.out;
            EXPECT_TRUE(watcher.waitFor(
                [&](const std::vector<Received>& all) { return all.size() >= onlineBefore + 2; },
                kArrival));
            EXPECT_EQ(run.err.find("MQTT"), std::string::npos) << run.err;
        } else {
            // The whole text is compared. It counts 1 reading although --count asks for 2, so the
            // refusal ended the watch after the first round.
            EXPECT_EQ(run.err, "pelmora-ctl: MQTT: " + BrokerName() +
                                   " refused (Not authorized); 1 reading not delivered; check the "
                                   "user, the password, the broker's ACL, the certificate and the "
                                   "URL\n");
            EXPECT_EQ(watcher.payloadsOn(kProgramTopic).size(), onlineBefore);
        }
    }
}

// Waiting cannot heal a wrong password: the watch ends at once with its own status, and the
// same for a broker whose certificate no CA given vouches for, a CA file that holds no
// certificate, TLS and plain MQTT at each other's ports, and a broker whose ACL forbids us to
// publish (its MQTT 5 PUBACK says so). Every reading the watch took counts as not delivered.
TEST_F(LabTest, ARefusalThatWaitingCannotHealEndsTheWatchWithStatusNine) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // A genuine CA, but not the one that signed the broker's certificate. That keeps a failed
    // verification apart from the case of a file that holds no certificate at all.
    const std::filesystem::path other = home.path() / "other";
    std::filesystem::create_directory(other);
    MakeCertificateAuthority(other, "other");
    std::ofstream(Path("wrong")) << "guess\n";
    std::ofstream(Path("no-certificate.pem")) << "not a certificate\n";
    // Each case sets up its own broker and names the scheme, the further options and the words
    // expected on stderr. The case with --count 1 would end after one reading anyway: it shows
    // that the status is still 9 and that the message uses the singular.
    const struct {
        const char* name;
        BrokerOptions broker;
        const char* scheme;
        std::vector<std::string> words;
        const char* says;
    } cases[] = {
        {"untrusted certificate",
         {.tls = true},
         "mqtt",
         {"--mqtt-tls", (other / "other.pem").string()},
         "certificate verify failed"},
        {"a CA file that is no certificate",
         {.tls = true},
         "mqtt",
         {"--mqtt-tls", Path("no-certificate.pem")},
         "no certificate or crl found"},
        {"mqtts to a plain port", {}, "mqtts", {}, "the port does not speak TLS"},
        {"mqtt to a TLS port", {.tls = true}, "mqtt", {}, "does the port speak TLS (mqtts://)?"},
        {"wrong password",
         {.user = "bench", .password = "s3cret"},
         "mqtt",
         {"--mqtt-user", "bench", "--mqtt-password-file", Path("wrong")},
         "(Not authorized)"},
        {"wrong password, one reading",
         {.user = "bench", .password = "s3cret"},
         "mqtt",
         {"--count", "1", "--mqtt-user", "bench", "--mqtt-password-file", Path("wrong")},
         "(Not authorized)"},
        {"an ACL that lets us only read",
         {.acl = "topic read #\n"},
         "mqtt",
         {},
         "(Not authorized to publish to lab/bench/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartBroker(c.broker);
        // Apart from the case with --count 1 the watch has no end of its own, so it exits in time
        // only if it gives up by itself.
        std::vector<std::string> words{
            "watch", "--interval", "1", "--mqtt",
            std::string(c.scheme) + "://127.0.0.1:" + std::to_string(broker->port()) + "/lab/bench"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto started = std::chrono::steady_clock::now();
        const auto ctl = StartCtl(words);
        EXPECT_EQ(ctl->waitExit(milliseconds(5000)), 9) << ctl->err();
        EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(5000));
        EXPECT_NE(ctl->err().find(c.says), std::string::npos) << ctl->err();
        // A single line break means a single message, so the refusal is not reported again for
        // each attempt or reading.
        EXPECT_EQ(std::count(ctl->err().begin(), ctl->err().end(), '\n'), 1) << ctl->err();
        // The header is taken off, which leaves the readings. With 3 of them the message must
        // contain "; 3 readings not delivered;", and with one "; 1 reading not delivered;".
        const std::size_t rows = Lines(ctl->out()).size() - 1;
        EXPECT_GE(rows, 1U) << ctl->out();
        const std::string counted = "; " + std::to_string(rows) + (rows == 1 ? " reading" : " readings") +
                                    " not delivered;";
        EXPECT_NE(ctl->err().find(counted), std::string::npos) << counted << " in " << ctl->err();
    }
}

// MQTT 5 first; a broker that answers in 3.1.1 that it knows no other is asked again at once
// in its version, and the readings reach it.
TEST_F(LabTest, ABrokerOfMqtt311OnlyIsSpokenToInItsVersion) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    // A script stands in for the broker here, since the test needs one that turns MQTT 5 down. It
    // prints a line for each thing it sees, which the test reads back.
    ChildProcess old({"/usr/bin/python3", MQTT311_BROKER}, {});
    const auto listening = old.line(milliseconds(5000));
    ASSERT_TRUE(listening && listening->starts_with("listening ")) << old.err();
    // "listening " is 10 characters long, so the rest of the line is the port.
    const std::string url = "mqtt://127.0.0.1:" + listening->substr(10) + "/lab/bench";
    const CtlRun run = Ctl({"watch", "--count", "2", "--interval", "0.2", "--mqtt", url});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "pelmora-ctl: MQTT: " + url +
                           " speaks MQTT 3.1.1, not 5: a message it does not let this client "
                           "publish is acknowledged all the same, without a word\n");
    std::vector<std::string> seen;
    // Reads until the script falls quiet: up to 2 s for the first line, then half a second for
    // each further one.
    for (auto line = old.line(milliseconds(2000)); line; line = old.line(milliseconds(500))) {
        seen.push_back(*line);
    }
    ASSERT_GE(seen.size(), 2U);
    // The numbers are MQTT protocol levels, where 4 stands for 3.1.1. The second attempt must
    // follow directly, with nothing in between.
    EXPECT_EQ(seen[0], "connect 5");
    EXPECT_EQ(seen[1], "connect 4");
    // Both readings of --count 2 must arrive, including any taken while the version was being
    // settled.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "publish " + ReadingTopic(1)), 2) << run.err;
}

// The counterpart to the untrusted certificate: the same kind of broker, but with the CA that
// signed it. Url() says mqtt, so it is --mqtt-tls that turns TLS on.
TEST_F(LabTest, TlsTrustsTheBrokerThroughTheCaFileGiven) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    StartBroker(BrokerOptions{.tls = true});
    TestSubscriber watcher(broker->port(), kProgramTopic,
                           SubscriberOptions{.caFile = broker->caFile().string()});
    const CtlRun run = Ctl({"watch", "--count", "1", "--mqtt", Url(), "--mqtt-tls",
                            broker->caFile().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("MQTT"), std::string::npos) << run.err;
    // "offline" is the last thing the program says on its topic, so the exact comparison after it
    // has the full list.
    EXPECT_TRUE(watcher.waitForLast(kProgramTopic, "offline", kArrival));
    EXPECT_EQ(watcher.payloadsOn(kProgramTopic), (std::vector<std::string>{"online", "offline"}));
}

// A device that drops out and comes back: its unit turns silent for the gap and online again,
// and the readings after the return carry values.
TEST_F(LabTest, AUnitWhoseDeviceComesBackIsOnlineAgain) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--replug", "0.8:0.8"}));
    StartBroker();
    TestSubscriber watcher(broker->port(), "lab/bench/#");
    const CtlRun run =
        Ctl({"watch", "--interval", "0.2", "--duration", "3", "--mqtt", Url()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The final "offline" closes the list of states, which can then be searched without more
    // arriving.
    ASSERT_TRUE(watcher.waitForLast(StatusTopic(1), "offline", kArrival));
    const std::vector<std::string> states = watcher.payloadsOn(StatusTopic(1));
    const auto silent = std::find(states.begin(), states.end(), "silent");
    ASSERT_NE(silent, states.end()) << ::testing::PrintToString(states);
    // The search starts at the first "silent", so the "online" from before the gap does not count.
    EXPECT_NE(std::find(silent, states.end(), "online"), states.end())
        << "back online after the gap: " << ::testing::PrintToString(states);
    const std::vector<std::string> readings = watcher.payloadsOn(ReadingTopic(1));
    // A reading taken while the unit is silent carries null for its values, so the first null
    // voltage marks the gap.
    const auto empty = std::find_if(readings.begin(), readings.end(), [](const std::string& r) {
        return JsonOf(r)["voltage_V"].isNull();
    });
    ASSERT_NE(empty, readings.end()) << "a reading of the gap";
    EXPECT_NE(std::find_if(empty, readings.end(),
                           [](const std::string& r) {
                               // Null reads as 0 here, so a reading of the gap cannot match. The
                               // exact comparison holds because the same decimal text always
                               // parses to the same double.
                               return JsonOf(r)["voltage_V"].toDouble() == 12.7;
                           }),
              readings.end())
        << "values after it";
}

}  // namespace
}  // namespace pelmora::ctl::test
