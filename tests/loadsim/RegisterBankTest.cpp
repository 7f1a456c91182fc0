/*
 * Checks the register view of the load: which registers can be written, what values they take, and
 * how the model's state appears as raw 16-bit numbers. A write to the bank changes the model's
 * settings, the tests advance the model directly, and inputs() then reports it through a meter
 * that can add noise. Noise is off except in the last test, so readings can be compared exactly.
 */
#include <gtest/gtest.h>

#include <set>

#include "loadsim/Battery.h"
#include "loadsim/RegisterBank.h"

namespace pelmora::loadsim {
namespace {

class RegisterBankTest : public ::testing::Test {
  protected:
    // The noise level is a parameter so that a derived fixture can turn it on.
    explicit RegisterBankTest(double noise = 0.0) : meter(random, noise) {}

    // CC at 10.00 A on the full battery, input on.
    void LoadTenAmps() {
        ASSERT_EQ(bank.write(4, 1000), WriteStatus::Done);
        ASSERT_EQ(bank.write(2, 1), WriteStatus::Done);
    }

    // The fixed seed repeats the same noise on each run. The members are built in this order, and
    // the meter and the bank need the ones above them.
    std::mt19937_64 random{7};
    LoadModel model{std::make_unique<Battery>(BatteryRating{})};
    Meter meter;
    RegisterBank bank{model, meter};
};

TEST_F(RegisterBankTest, StartsWithPlausibleSettingsAndNeutralCalibration) {
    // In the last four, 32768 stands for an offset of zero and 1000 for a factor of one, for
    // voltage and then current.
    const RegisterBlock expected{0, 1, 0, 100, 100, 1000, 10, 0, 32768, 1000, 32768, 1000};
    EXPECT_EQ(bank.holding(), expected);
    const RegisterBlock in = bank.inputs();
    EXPECT_EQ(in[1], 1);
    EXPECT_EQ(in[2], 0);
    EXPECT_EQ(in[3], 25);
    EXPECT_EQ(in[4], 25);
    EXPECT_EQ(in[5], 127);
    EXPECT_EQ(in[6], 0);
    EXPECT_EQ(in[7], 0);
}

TEST_F(RegisterBankTest, InputRegistersReportTheLoadInTheirRawUnits) {
    LoadTenAmps();
    model.advance(125.0);
    const RegisterBlock in = bank.inputs();
    EXPECT_EQ(in[1], 1) << "mode mirrored";
    EXPECT_EQ(in[2], 1) << "input state mirrored";
    EXPECT_GT(in[3], 25);
    EXPECT_GT(in[4], 25);
    EXPECT_NEAR(in[5], 122, 1);
    EXPECT_EQ(in[6], 1000);
    // Power is in hundredths of a watt: 122 tenths of a volt at 10 A is 122 W, or 12200. The
    // voltage is rounded to 0.1 V, worth 1 W here, hence the margin of 100.
    EXPECT_NEAR(in[7], in[5] * 10 * 10, 100);
    EXPECT_EQ(in[8], 1);
    EXPECT_EQ(in[9], 347) << "125 s at 10 A";
    EXPECT_EQ(in[10], 4);
    EXPECT_EQ(in[11], 2);
}

TEST_F(RegisterBankTest, WritesAreCheckedAndSetValuesKeptAsWritten) {
    const struct {
        int reg;
        std::uint16_t value;
        WriteStatus status;
    } cases[] = {
        {0, 1, WriteStatus::IllegalAddress},
        {7, 1, WriteStatus::IllegalAddress},
        {12, 1, WriteStatus::IllegalAddress},
        {1, 0, WriteStatus::IllegalValue},
        {1, 5, WriteStatus::IllegalValue},
        {2, 2, WriteStatus::IllegalValue},
        {1, 4, WriteStatus::Done},
        {2, 1, WriteStatus::Done},
        {3, 65535, WriteStatus::Done},
        {4, 60000, WriteStatus::Done},
        {6, 0, WriteStatus::Done},
        {11, 1234, WriteStatus::Done},
    };
    for (const auto& c : cases) {
        // The snapshot shows that a refused write leaves the whole block alone, not just the
        // register it named.
        const RegisterBlock before = bank.holding();
        EXPECT_EQ(bank.write(c.reg, c.value), c.status) << c.reg << "=" << c.value;
        if (c.status == WriteStatus::Done) {
            EXPECT_EQ(bank.holding()[c.reg], c.value);
        } else {
            EXPECT_EQ(bank.holding(), before);
        }
    }
    // The last accepted write to register 1 was 4, so the refused 0 and 5 left no trace in the
    // model.
    EXPECT_EQ(model.settings.mode, RegulationMode::CR);
    EXPECT_TRUE(model.settings.inputOn);
}

TEST_F(RegisterBankTest, CalibrationActsOnTheMeasuredVoltageAndCurrent) {
    LoadTenAmps();
    const struct {
        int reg;
        std::uint16_t value;
        std::uint16_t volts;
        std::uint16_t amps;
    } cases[] = {
        {9, 1100, 134, 1000},         // ×1.1 on 12.2 V
        {8, 32768 + 500, 127, 1000},  // +0.5 V
        {8, 0, 0, 1000},              // -32.768 V reads nothing, never negative
        {11, 900, 122, 900},          // ×0.9 on 10 A
        {10, 32768 - 100, 122, 990},  // -0.1 A
        {11, 65535, 122, 65535},      // beyond what the register holds
    };
    for (const auto& c : cases) {
        // Back to neutral before each case, so that one correction acts at a time. For example, a
        // factor of 1.1 makes 12.2 V into 13.42 V, read as 134.
        ASSERT_EQ(bank.write(8, 32768), WriteStatus::Done);
        ASSERT_EQ(bank.write(9, 1000), WriteStatus::Done);
        ASSERT_EQ(bank.write(10, 32768), WriteStatus::Done);
        ASSERT_EQ(bank.write(11, 1000), WriteStatus::Done);
        ASSERT_EQ(bank.write(c.reg, c.value), WriteStatus::Done);
        const RegisterBlock in = bank.inputs();
        EXPECT_EQ(in[5], c.volts) << c.reg << "=" << c.value;
        EXPECT_EQ(in[6], c.amps) << c.reg << "=" << c.value;
    }
    // 40000 is an offset of 40000 − 32768 = 7232 mA, which would show as over 7 A if it were
    // applied with the input off.
    ASSERT_EQ(bank.write(10, 40000), WriteStatus::Done);
    ASSERT_EQ(bank.write(2, 0), WriteStatus::Done);
    EXPECT_EQ(bank.inputs()[6], 0) << "no current with the input off, whatever the offset";
}

class NoisyRegisterBankTest : public RegisterBankTest {
  protected:
    NoisyRegisterBankTest() : RegisterBankTest(1.0) {}
};

TEST_F(NoisyRegisterBankTest, NoiseStaysLittle) {
    LoadTenAmps();
    std::set<std::uint16_t> amps;
    for (int i = 0; i < 200; ++i) {
        const RegisterBlock in = bank.inputs();
        // Within 0.03 A of the true current and 0.2 V of the voltage.
        EXPECT_NEAR(in[6], 1000, 3);
        EXPECT_NEAR(in[5], 122, 2);
        amps.insert(in[6]);
    }
    EXPECT_GT(amps.size(), 1U) << "no noise at all";
}

}  // namespace
}  // namespace pelmora::loadsim
