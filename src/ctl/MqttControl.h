#pragma once

// The load's input, mode and set value from a dashboard over MQTT, for serve: each command
// is carried out as the SCPI line a client would send, through the same instrument, so the
// same checks apply; what went wrong goes to the unit's error topic and to stderr. The
// dashboard's states come from the readings, which say what the load holds.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ctl/MqttRowSink.h"
#include "mqtt/MqttTopics.h"
#include "records/StatusLine.h"
#include "scpi/Instrument.h"
#include "scpi/ScpiServer.h"

namespace pelmora::ctl {

// A command as the SCPI line it stands for, or why it is none. The set value's line is
// "FUNC?"'s answer ("CURR") with the value after it, so that it is the present mode's.
struct ScpiCommand {
    std::string line;   // empty for a set value, whose line needs the mode
    std::string value;  // a set value's, checked to be a plain number
};
[[nodiscard]] std::variant<ScpiCommand, std::string> ScpiCommandOf(UnitControl control,
                                                                   std::string_view payload);

// Of the commands waiting, how many come before the last input off: those are dropped, as
// the console drops what waits behind its off, since carried out after it they would undo it.
// The off itself goes first.
[[nodiscard]] std::size_t DroppedBeforeTheOff(const std::vector<MqttMessage>& commands,
                                              const std::string& inputTopic);

class MqttControl : public ServeTask {
  public:
    // afterCommand: asks for a reading at once, so that the dashboard sees the outcome.
    MqttControl(MqttRowSink& sink, Instrument& instrument, std::string prefix, int unit,
                std::string version, StatusLine& status, std::function<void()> afterCommand);

    // The controls' configurations and the subscriptions to their command topics.
    void Start();
    // The number of the set value follows the mode the load reports.
    void Follow(const Reading& reading);

    std::chrono::steady_clock::time_point Due() const override;
    void Run() override;

  private:
    void CarryOut(const MqttMessage& command);
    // The line carried out as the dashboard's; the errors it caused in words, empty for none.
    std::string CarryOutLine(const std::string& line, std::string* reply = nullptr);
    void Fail(const MqttMessage& command, const std::string& why);

    MqttRowSink& sink;
    Instrument& instrument;
    std::string prefix;
    int unit;
    std::string version;
    StatusLine& status;
    std::function<void()> afterCommand;
    std::optional<RegulationMode> announcedMode;
    std::chrono::steady_clock::time_point lastLook{};
};

}  // namespace pelmora::ctl
