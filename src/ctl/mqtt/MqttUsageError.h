#pragma once

#include <stdexcept>

namespace pelmora::ctl {

// An MQTT option that cannot be used as given; its text is the one line shown to the user.
struct MqttUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace pelmora::ctl
