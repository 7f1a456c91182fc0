// Where the line of readings breaks, counted in polls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/LineContinuity.h"

namespace pelmora {
namespace {

struct ContinuityCase {
    const char* name;
    // p: a measurement poll went out, r: a reading was decoded, c: a connection opened
    const char* events;
    std::vector<bool> startsLine;  // one per r
};

void PrintTo(const ContinuityCase& c, std::ostream* os) {
    *os << c.name;
}

class LineContinuityTest : public ::testing::TestWithParam<ContinuityCase> {};

TEST_P(LineContinuityTest, BreaksOnlyWhereReadingsWereMissing) {
    LineContinuity continuity;
    std::vector<bool> starts;
    for (const char* e = GetParam().events; *e != '\0'; ++e) {
        if (*e == 'p') continuity.RequestSent();
        if (*e == 'c') continuity.ConnectionOpened();
        if (*e == 'r') starts.push_back(continuity.NextReadingStartsLine());
    }
    EXPECT_EQ(starts, GetParam().startsLine);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LineContinuityTest,
    ::testing::Values(
        ContinuityCase{"the_first_reading_starts_a_line", "prprpr", {true, false, false}},
        ContinuityCase{"one_lost_reply_is_joined", "prpprpr", {true, false, false}},
        ContinuityCase{"two_lost_replies_break", "prppprpr", {true, true, false}},
        // A command holds the poll back for 1.2 s: no poll goes out, the line goes on.
        ContinuityCase{"a_quiet_window_is_joined", "prrpr", {true, false, false}},
        ContinuityCase{"a_new_connection_breaks", "prcprpr", {true, true, false}},
        ContinuityCase{"a_connection_opened_twice_breaks_once", "prccprpr", {true, true, false}},
        // A link lost while the poll goes on: every poll unanswered.
        ContinuityCase{"polls_on_a_lost_link_break", "prpppppr", {true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmora
