// The load against mbpoll, a Modbus master that is not ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "ChildProcess.h"

namespace pelmora::loadsim::test {
namespace {

// Limits one run of mbpoll, which has to start, open the line and wait for its reply.
const milliseconds kDeadline{10000};

// Each test gets a load process of its own in a fresh directory, so registers written by one test
// cannot reach the next. The members start the load during construction, before SetUp runs.
class MbpollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a missing tool gives one clear
        // message.
        ASSERT_TRUE(std::filesystem::exists(kMbpoll))
            << kMbpoll << " missing: apt-get install mbpoll";
        ASSERT_TRUE(load.started()) << load.process().err();
    }

    // mbpoll with 0-based register numbers, once, at the load's line settings: a read of
    // count registers, or a write of the values from start on.
    ProgramResult Mbpoll(const std::string& table, int start, int count,
                         const std::vector<std::string>& values = {}) {
        std::vector<std::string> argv{kMbpoll, "-m", "rtu", "-a", "1", "-b", "9600", "-P", "none"};
        argv.insert(argv.end(), {"-t", table, "-0", "-r", std::to_string(start), "-1"});
        // Values after the device name turn the call into a write, and their number sets how many
        // registers it covers; a count is therefore passed for reads alone.
        if (values.empty()) argv.insert(argv.end(), {"-c", std::to_string(count)});
        argv.push_back(load.link());
        argv.insert(argv.end(), values.begin(), values.end());
        return RunProgram(argv, kDeadline);
    }

    // Table 4 is the holding registers, the writable ones. The count of 0 goes unused as long as
    // values is not empty.
    ProgramResult Write(int start, const std::vector<std::string>& values) {
        return Mbpoll("4", start, 0, values);
    }

    // Returns register number to value. A failed run is reported but does not end the test, so
    // callers may get an empty map.
    std::map<int, int> Read(const std::string& table, int start, int count) {
        const ProgramResult r = Mbpoll(table, start, count);
        EXPECT_EQ(r.status, 0) << r.output;
        std::map<int, int> values;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            int reg = 0;
            int value = 0;
            // Keeps lines such as "[5]: 127" and skips the rest of what mbpoll prints, such as its
            // banner.
            if (std::sscanf(line.c_str(), "[%d]: %d", &reg, &value) == 2) values[reg] = value;
        }
        return values;
    }

    static constexpr const char* kMbpoll = "/usr/bin/mbpoll";
    // Declared before load, so the directory outlives the process that uses it.
    TempDir home;
    LoadProcess load{home, {"--noise", "0"}};
};

TEST_F(MbpollTest, ReadsTwelveHoldingAndTwelveInputRegisters) {
    const std::map<int, int> holding = Read("4", 0, 12);
    const std::map<int, int> expectedHolding{{0, 0},     {1, 1},    {2, 0},      {3, 100},
                                             {4, 100},   {5, 1000}, {6, 10},     {7, 0},
                                             {8, 32768}, {9, 1000}, {10, 32768}, {11, 1000}};
    EXPECT_EQ(holding, expectedHolding);

    const std::map<int, int> input = Read("3", 0, 12);
    // Fatal, because at() below would throw on a register that was not read.
    ASSERT_EQ(input.size(), 12U);
    EXPECT_EQ(input.at(1), 1) << "mode CC";
    EXPECT_EQ(input.at(2), 0) << "input off";
    EXPECT_EQ(input.at(3), 25);
    EXPECT_EQ(input.at(4), 25);
    EXPECT_EQ(input.at(5), 127) << "the resting battery";
    for (int reg : {6, 7, 8, 9, 10, 11}) EXPECT_EQ(input.at(reg), 0) << "register " << reg;
}

TEST_F(MbpollTest, AWrittenSetValueReadsBackAndTakesEffect) {
    // Register 4 counts hundredths of an amp, so 1234 is 12.34 A.
    const ProgramResult write = Write(4, {"1234"});
    ASSERT_EQ(write.status, 0) << write.output;
    EXPECT_EQ(Read("4", 4, 1), (std::map<int, int>{{4, 1234}}));

    ASSERT_EQ(Write(2, {"1"}).status, 0);
    const std::map<int, int> input = Read("3", 5, 2);
    EXPECT_EQ(input.at(6), 1234);
    // 12.34 A × 0.05 Ω drops 0.617 V; the remaining 12.083 V reads as 121 tenths.
    EXPECT_EQ(input.at(5), 121) << "12.7 V less 12.34 A through 50 mOhm";
}

TEST_F(MbpollTest, RegisterFiftyGetsAnException) {
    for (const char* table : {"4", "3"}) {
        const ProgramResult r = Mbpoll(table, 50, 1);
        EXPECT_NE(r.status, 0) << table;
        EXPECT_NE(r.output.find("Illegal data address"), std::string::npos) << r.output;
    }
    // Register 1 exists but takes modes 1 to 4, so the complaint is about the value and not the
    // address.
    const ProgramResult mode = Write(1, {"9"});
    EXPECT_NE(mode.output.find("Illegal data value"), std::string::npos) << mode.output;
}

}  // namespace
}  // namespace pelmora::loadsim::test
