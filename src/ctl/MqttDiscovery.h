#pragma once

// The retained configuration messages by which a dashboard that follows Home Assistant's
// MQTT discovery finds a load by itself: a sensor for each measurement of a unit, reading
// its value from the unit's reading topic, available while both the program and the unit
// are online.

#include <string>
#include <string_view>
#include <vector>

#include "mqtt/OutboundQueue.h"

namespace pelmora::ctl {

inline constexpr std::string_view kHomeAssistantDiscovery = "homeassistant";

// prefix: the topic prefix of the readings; version: the program's, for the device block.
std::vector<MqttMessage> HomeAssistantDiscovery(const std::string& prefix, int unit,
                                                std::string_view version);

}  // namespace pelmora::ctl
