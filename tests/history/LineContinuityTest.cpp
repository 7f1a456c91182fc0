// Where the line of readings breaks: more than 3 s between two readings, or a new connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/LineContinuity.h"

namespace pelmora {
namespace {

// One step of a sequence; atMs counts only for a reading, and a connection leaves it at 0.
struct Event {
    enum Kind { Reading, Connection } kind;
    std::int64_t atMs = 0;
};

// A connection has no entry in startsLine, so {R(0), kConnect, R(1200)} needs two.
struct ContinuityCase {
    const char* name;
    std::vector<Event> events;
    std::vector<bool> startsLine;  // one per reading
};

void PrintTo(const ContinuityCase& c, std::ostream* os) {
    *os << c.name;
}

Event R(std::int64_t atMs) {
    return {Event::Reading, atMs};
}
const Event kConnect{Event::Connection};

class LineContinuityTest : public ::testing::TestWithParam<ContinuityCase> {};

TEST_P(LineContinuityTest, BreaksWhereReadingsWereMoreThanThreeSecondsApart) {
    // Each case gets a fresh object, whose first reading starts a line with nothing before it to
    // compare.
    LineContinuity continuity;
    std::vector<bool> starts;
    for (const Event& e : GetParam().events) {
        // A connection adds no result itself; it shows in the next reading, which starts a line
        // even 1200 ms after the last one. The reading after that is joined again.
        if (e.kind == Event::Connection) continuity.ConnectionOpened();
        if (e.kind == Event::Reading) starts.push_back(continuity.NextReadingStartsLine(e.atMs));
    }
    EXPECT_EQ(starts, GetParam().startsLine);
}

// The gap is measured from the reading before, not from the line's start: 3000 ms joins, 3001
// breaks, and the reading at 4201 then joins, being 1200 ms after the one at 3001.
INSTANTIATE_TEST_SUITE_P(
    Sequences, LineContinuityTest,
    ::testing::Values(
        ContinuityCase{"the_first_reading_starts_a_line", {R(0), R(1200), R(2400)}, {true, false, false}},
        ContinuityCase{"one_lost_reply_is_joined", {R(0), R(2400), R(3600)}, {true, false, false}},
        ContinuityCase{"three_seconds_exactly_are_joined", {R(0), R(3000)}, {true, false}},
        ContinuityCase{"a_millisecond_more_breaks", {R(0), R(3001), R(4201)}, {true, true, false}},
        // Quick steps hold the poll back for seconds: readings were not taken, so no line.
        ContinuityCase{"a_long_quiet_window_breaks", {R(0), R(1200), R(8900), R(10100)},
                       {true, false, true, false}},
        ContinuityCase{"a_new_connection_breaks", {R(0), kConnect, R(1200), R(2400)}, {true, true, false}},
        ContinuityCase{"a_connection_opened_twice_breaks_once",
                       {R(0), kConnect, kConnect, R(1200), R(2400)}, {true, true, false}},
        ContinuityCase{"a_lost_link_breaks", {R(0), R(9600)}, {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora
