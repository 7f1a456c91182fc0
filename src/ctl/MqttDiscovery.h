#pragma once

// The retained configuration messages by which a dashboard that follows Home Assistant's
// MQTT discovery finds a load by itself: a sensor for each measurement of a unit, reading
// its value from the unit's reading topic, available while both the program and the unit
// are online; and, where serve gives it control, the load's input, mode and set value.

#include <string>
#include <string_view>
#include <vector>

#include "mqtt/OutboundQueue.h"
#include "protocol/RegisterMap.h"

namespace pelmora::ctl {

inline constexpr std::string_view kHomeAssistantDiscovery = "homeassistant";

// What the input switch of a dashboard sends.
inline constexpr std::string_view kControlOn = "ON";
inline constexpr std::string_view kControlOff = "OFF";

// prefix: the topic prefix of the readings; version: the program's, for the device block.
std::vector<MqttMessage> HomeAssistantDiscovery(const std::string& prefix, int unit,
                                                std::string_view version);

// The controls of a unit: a switch for its input, a select for its mode and a binary sensor
// for its link. The set value, a number, follows the mode: see below.
std::vector<MqttMessage> HomeAssistantControlDiscovery(const std::string& prefix, int unit,
                                                       std::string_view version);
// The number for the set value of the mode, in its units, from 0 to the load's rating or the
// register's end, in steps of the register's last digit.
MqttMessage HomeAssistantSetValueDiscovery(const std::string& prefix, int unit,
                                           std::string_view version, RegulationMode mode);

// An empty retained message for every configuration above: the dashboard forgets them.
std::vector<MqttMessage> HomeAssistantDiscoveryRemoval(const std::string& prefix, int unit);

}  // namespace pelmora::ctl
