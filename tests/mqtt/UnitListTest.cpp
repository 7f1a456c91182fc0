/*
 * Checks how ParseUnitList reads the text of --unit, once through accepted texts with the vector
 * each must give, and once through refused texts with the whole message each must throw. Both
 * loops attach the text to their own failures, so a broken row can be told from its neighbours.
 */
#include <gtest/gtest.h>

#include "master/ExitStatus.h"
#include "ctl/UnitList.h"

namespace pelmora::ctl {
namespace {

TEST(UnitList, KeepsTheOrderGiven) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"1", {1}},
        {"247", {247}},
        {"1,2,5", {1, 2, 5}},
        {"5,1", {5, 1}},
        {"10,200,3,4", {10, 200, 3, 4}},
    };
    for (const auto& [text, units] : cases) EXPECT_EQ(ParseUnitList(text), units) << text;
}

TEST(UnitList, RefusesWhatIsNotAListOfAddresses) {
    // Only commas separate: '1;2' is one bad piece, '1, 2' fails on ' 2' with its space, and a
    // comma at either end leaves an empty piece.
    const std::pair<const char*, const char*> cases[] = {
        {"", "--unit: '' has '', not a whole number from 1 to 247"},
        {"0", "--unit: '0' has '0', not a whole number from 1 to 247"},
        {"248", "--unit: '248' has '248', not a whole number from 1 to 247"},
        {"1,,2", "--unit: '1,,2' has '', not a whole number from 1 to 247"},
        {"1,2,", "--unit: '1,2,' has '', not a whole number from 1 to 247"},
        {",1", "--unit: ',1' has '', not a whole number from 1 to 247"},
        {"1, 2", "--unit: '1, 2' has ' 2', not a whole number from 1 to 247"},
        {"1;2", "--unit: '1;2' has '1;2', not a whole number from 1 to 247"},
        {"-1", "--unit: '-1' has '-1', not a whole number from 1 to 247"},
        {"1,2,1", "--unit: '1,2,1' names unit 1 twice"},
    };
    for (const auto& [text, message] : cases) {
        try {
            ParseUnitList(text);
            // Reached only when nothing was thrown.
            ADD_FAILURE() << "taken: " << text;
        } catch (const CtlFailure& e) {
            EXPECT_EQ(e.status, ExitStatus::Usage);
            EXPECT_STREQ(e.what(), message);
        }
    }
}

}  // namespace
}  // namespace pelmora::ctl
