// A dashboard's command as the SCPI command it stands for: only the words a dashboard sends,
// and never anything that could end the command and start another in the line.
#include <gtest/gtest.h>

#include "ctl/MqttControl.h"

namespace pelmora::ctl {
namespace {

TEST(ControlCommand, OnlyTheWordsOfEachControlBecomeACommand) {
    const struct {
        UnitControl control;
        std::string payload;
        std::string line;   // empty: refused
        std::string value;  // a set value's number
    } cases[] = {
        {UnitControl::Input, "ON", "INP ON", ""},
        {UnitControl::Input, "OFF", "INP OFF", ""},
        {UnitControl::Input, "on", "", ""},
        {UnitControl::Input, "ON;*RST", "", ""},
        {UnitControl::Mode, "cc", "FUNC CURR", ""},
        {UnitControl::Mode, "cv", "FUNC VOLT", ""},
        {UnitControl::Mode, "cw", "FUNC POW", ""},
        {UnitControl::Mode, "cr", "FUNC RES", ""},
        {UnitControl::Mode, "cv\n", "", ""},
        {UnitControl::Mode, "", "", ""},
        {UnitControl::SetValue, "2.5", "", "2.5"},
        {UnitControl::SetValue, "25E-1", "", "25E-1"},
        {UnitControl::SetValue, "-1", "", "-1"},
        {UnitControl::SetValue, "2.5;INP ON", "", ""},
        {UnitControl::SetValue, "2.5\nINP ON", "", ""},
        {UnitControl::SetValue, "MAX", "", ""},
        {UnitControl::SetValue, "", "", ""},
        {UnitControl::SetValue, std::string(33, '1'), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const auto command = ScpiCommandOf(c.control, c.payload);
        const bool taken = !c.line.empty() || !c.value.empty();
        ASSERT_EQ(std::holds_alternative<ScpiCommand>(command), taken);
        if (!taken) continue;
        EXPECT_EQ(std::get<ScpiCommand>(command).line, c.line);
        EXPECT_EQ(std::get<ScpiCommand>(command).value, c.value);
    }
}

TEST(ControlCommand, WhatWaitsBeforeTheLastOffIsDropped) {
    const std::string input = "p/1/input/set";
    const MqttMessage on{input, "ON", false}, off{input, "OFF", false};
    const MqttMessage keptOff{input, "OFF", true}, mode{"p/1/mode/set", "cv", false};
    const struct {
        const char* name;
        std::vector<MqttMessage> waiting;
        std::size_t dropped;
    } cases[] = {
        {"nothing", {}, 0},
        {"no off", {on, mode}, 0},
        {"an off first", {off, on}, 0},
        {"on, then off", {on, off}, 1},
        {"on, off, then a mode", {on, off, mode}, 1},
        {"clicks", {on, off, on, off}, 3},
        {"a retained off is no off", {on, keptOff}, 0},
        {"an off of another topic", {on, {"p/2/input/set", "OFF", false}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DroppedBeforeTheOff(c.waiting, input), c.dropped);
    }
}

}  // namespace
}  // namespace pelmora::ctl
