// What serve's measurements are made of, seen in the load's trace: one reading per line,
// MEASure:ALL? that reading's registers, and FETCh never older than the live look.
#include <algorithm>
#include <csignal>

#include "ServeFixture.h"
#include "scpi/ParameterValues.h"

namespace pelmora::ctl::test {
namespace {

using loadsim::test::WaitUntil;

// The input registers of a reply in the trace.
std::vector<std::uint16_t> Registers(const e2e::TraceFrame& reply) {
    std::vector<std::uint16_t> registers;
    for (std::size_t i = 3; i + 1 < reply.bytes.size() - 2; i += 2) {
        registers.push_back(static_cast<std::uint16_t>(reply.bytes[i] << 8 | reply.bytes[i + 1]));
    }
    return registers;
}

// A value as answered, in steps of its register: "12.7" with one decimal is 127.
std::uint64_t Raw(const std::string& text, int decimals) {
    const auto steps = StepsOf(text, {}, decimals);
    return std::holds_alternative<std::uint64_t>(steps) ? std::get<std::uint64_t>(steps) : ~0ULL;
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(at, start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

class ServeReadingsTest : public ServeFixture {
  protected:
    // The readings of measurements asked for; serve's own read of the settings at its start
    // is no measurement.
    std::size_t MeasurementRequests() const {
        const auto requests = Requests();
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const e2e::TraceFrame& f) {
            return f.bytes.size() > 1 && f.bytes[1] == 0x04;
        }));
    }
    std::vector<e2e::TraceFrame> InputReplies() const {
        return e2e::ReadReplies(e2e::ReadTrace(QString::fromStdString(Path("trace.log"))), 4);
    }
};

TEST_F(ServeReadingsTest, TheMeasurementsOfALineAreOneReadingAndAllIsItsRegisters) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--input", "on", "--set", "4=250"}));
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto client = Connect();
    const auto three = client->Query("MEAS:VOLT?;CURR?;POW?");
    ASSERT_TRUE(three);
    std::vector<e2e::TraceFrame> replies;
    ASSERT_TRUE(WaitUntil([&] { return !(replies = InputReplies()).empty(); }, milliseconds(5000)));
    EXPECT_EQ(MeasurementRequests(), 1U) << "more than one reading for one line";
    auto r = Registers(replies.back());
    const auto values = Split(*three, ';');
    ASSERT_EQ(values.size(), 3U) << *three;
    EXPECT_EQ(Raw(values[0], 1), r[5]);
    EXPECT_EQ(Raw(values[1], 2), r[6]);
    EXPECT_EQ(Raw(values[2], 2), r[7]);

    const auto all = client->Query("MEAS:ALL?");
    ASSERT_TRUE(all);
    ASSERT_TRUE(WaitUntil([&] { return (replies = InputReplies()).size() == 2; }, milliseconds(5000)));
    r = Registers(replies.back());
    const auto fields = Split(*all, ',');
    ASSERT_EQ(fields.size(), 9U) << *all;
    // Voltage, current, power, resistance, both temperatures, capacity (Ah of the mAh
    // register), energy, time (seconds of the minutes register).
    const std::vector<std::uint64_t> asRegisters{r[5], r[6], r[7], r[8], r[3], r[4], r[9], r[10], r[11] * 60ULL};
    const std::vector<int> decimals{1, 2, 2, 0, 0, 0, 3, 0, 0};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(Raw(fields[i], decimals[i]), asRegisters[i]) << i << " of " << *all;
    }
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// During an absence the last reading ages into -230; after the return, fresh values.
TEST_F(ServeReadingsTest, FetchIsStaleDuringAnAbsenceAndFreshAfterTheReturn) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto client = Connect();
    const auto measured = client->Query("MEAS:VOLT?");
    ASSERT_TRUE(measured);
    EXPECT_EQ(client->Query("FETC:VOLT?"), measured);
    StopLoad();
    const auto lost = std::chrono::steady_clock::now();
    std::string answer;
    EXPECT_TRUE(WaitUntil(
        [&] {
            answer = client->Query("FETC:VOLT?;:SYST:ERR?").value_or("");
            return answer.starts_with("-230,");
        },
        milliseconds(5000)))
        << answer;
    EXPECT_GE(std::chrono::steady_clock::now() - lost, milliseconds(2000)) << "stale before its age";
    EXPECT_NE(answer.find("MEASure reads anew"), std::string::npos) << answer;
    EXPECT_EQ(client->Query("STAT:QUES:COND?"), "512") << "stale";
    EXPECT_EQ(client->Query("*TST?;:STAT:QUES:COND?"), "1;1536") << "stale, and the link found lost";
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--source", "supply", "--volts", "31.5"}));
    EXPECT_TRUE(WaitUntil([&] { return client->Query("MEAS:VOLT?") == "31.5"; }, milliseconds(10000)));
    EXPECT_EQ(client->Query("*CLS;FETC:VOLT?;:SYST:ERR?"), "31.5;0,\"No error\"");
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

// A silent load costs a client one exchange's wait per line, and the others' queries that
// need no exchange are answered meanwhile, while that exchange waits.
TEST_F(ServeReadingsTest, ASilentLoadHoldsUpOnlyTheLinesThatAskIt) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    const auto asking = Connect();
    const auto other = Connect();
    EXPECT_TRUE(asking->Query("MEAS:VOLT?"));
    load->process().signal(SIGUSR1);  // the load falls silent
    ASSERT_TRUE(asking->Send("MEAS:VOLT?;:CURR?;VOLT?;POW?;RES?;:SYST:ERR:COUNT?\n"));
    ASSERT_TRUE(WaitUntil([&] { return MeasurementRequests() >= 2; }, milliseconds(5000)));
    // Answered while the exchange is still on the wire, waiting for the silent load.
    EXPECT_EQ(other->Query("*IDN?;:FETC:VOLT?;:SYST:ERR:COUN?").value_or("").rfind("Pelmora,", 0), 0U);
    EXPECT_EQ(asking->ReadLine(milliseconds(0)), std::nullopt) << "the asking line was already done";
    // Every query but the count failed, and none has an answer.
    EXPECT_EQ(asking->ReadLine(milliseconds(10000)), "5");
    // One exchange asked twice (the master's own repeat of a read), not one per query.
    EXPECT_LE(MeasurementRequests(), 3U);
    load->process().signal(SIGUSR1);
    EXPECT_EQ(StopServe(), 0) << serve->err();
}

}  // namespace
}  // namespace pelmora::ctl::test
