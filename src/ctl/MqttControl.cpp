/*
 * Turns MQTT messages into SCPI lines and runs them on the instrument. Run takes the waiting
 * messages from the sink in one batch, reports those that a later input off makes void, and hands
 * the rest in order to CarryOut. That finds the control from the topic, has ScpiCommandOf check
 * the payload, and passes the line to CarryOutLine. Refusals and instrument errors end in Fail,
 * which tells both the status line and the unit's error topic. Separately, Follow watches the
 * readings and announces the set value anew when the mode changes.
 */
#include "ctl/MqttControl.h"

#include <algorithm>

#include "ctl/MqttDiscovery.h"
#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "records/JsonText.h"
#include "records/PrintableText.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

// How often the commands that came are looked for: a tenth of a poll at most.
constexpr std::chrono::milliseconds kLookEvery{50};
// A number longer than this is no set value.
constexpr std::size_t kLongestValue = 32;

// CR leaves the switch by break and takes the final return, which also gives every path a value.
const char* FunctionOf(RegulationMode mode) {
    switch (mode) {
        case RegulationMode::CC:
            return "CURR";
        case RegulationMode::CV:
            return "VOLT";
        case RegulationMode::CW:
            return "POW";
        case RegulationMode::CR:
            break;
    }
    return "RES";
}

// Only digits, a point, a sign and an exponent: nothing that could end the command or start
// another one in the line.
bool IsPlainNumber(std::string_view text) {
    // An empty payload is refused here, since all_of is true for an empty range; 32 characters
    // still pass, 33 do not.
    if (text.empty() || text.size() > kLongestValue) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
}

// Compares against the three whole topics built for this prefix and unit, so another unit's topic
// gives nullopt.
std::optional<UnitControl> ControlOf(const std::string& prefix, int unit,
                                     const std::string& topic) {
    for (UnitControl c : {UnitControl::Input, UnitControl::Mode, UnitControl::SetValue}) {
        if (topic == UnitCommandTopic(prefix, unit, c)) return c;
    }
    return std::nullopt;
}

// Strips the end of a query's reply: "CURR\r\n" becomes "CURR". Left in, it would stand between
// the function and the value appended to it.
std::string WithoutLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

std::variant<ScpiCommand, std::string> ScpiCommandOf(UnitControl control,
                                                     std::string_view payload) {
    switch (control) {
        case UnitControl::Input:
            // The match is exact and minds the case: "on" is refused with the text below.
            if (payload == kControlOn) return ScpiCommand{"INP ON", ""};
            if (payload == kControlOff) return ScpiCommand{"INP OFF", ""};
            return std::string("the input takes ") + std::string(kControlOn) + " or " +
                   std::string(kControlOff);
        case UnitControl::Mode:
            if (const auto mode = ModeNamed(payload)) {
                return ScpiCommand{std::string("FUNC ") + FunctionOf(*mode), ""};
            }
            return std::string("the mode is one of cc, cv, cw, cr");
        case UnitControl::SetValue:
            // The empty line marks a set value for CarryOut, which completes it once the mode is
            // known.
            if (IsPlainNumber(payload)) return ScpiCommand{"", std::string(payload)};
            return std::string("the set value is a number");
    }
    return std::string("no such control");
}

std::size_t DroppedBeforeTheOff(const std::vector<MqttMessage>& commands,
                                const std::string& inputTopic) {
    const auto isOff = [&](const MqttMessage& m) {
        // A retained off does not count: CarryOut refuses it, so it must not cause other commands
        // to be dropped.
        return !m.retain && m.topic == inputTopic && m.payload == kControlOff;
    };
    const auto lastOff = std::find_if(commands.rbegin(), commands.rend(), isOff);
    if (lastOff == commands.rend()) return 0;
    // base() points one past the element found, hence the minus one. With ON, cc, OFF, 5 waiting,
    // the off has index 2 and base() is at 3, so 2 commands are dropped and the off is the first
    // carried out.
    return static_cast<std::size_t>(std::distance(commands.begin(), lastOff.base()) - 1);
}

MqttControl::MqttControl(MqttRowSink& sink, Instrument& instrument, std::string prefix, int unit,
                         std::string version, StatusLine& status,
                         std::function<void()> afterCommand)
    : sink(sink),
      instrument(instrument),
      prefix(std::move(prefix)),
      unit(unit),
      version(std::move(version)),
      status(status),
      afterCommand(std::move(afterCommand)) {}

void MqttControl::Start() {
    sink.Announce(HomeAssistantControlDiscovery(prefix, unit, version));
    for (UnitControl c : {UnitControl::Input, UnitControl::Mode, UnitControl::SetValue}) {
        sink.Subscribe(UnitCommandTopic(prefix, unit, c));
    }
}

void MqttControl::Follow(const Reading& reading) {
    if (!reading.settings) return;
    const auto mode = ModeOfCode((*reading.settings)[kModeRegister]);
    // A code that names no mode leaves the last announcement standing, and an unchanged mode sends
    // nothing, so a configuration goes out once per change and not with every reading.
    // announcedMode starts empty, so the first known mode is announced.
    if (!mode || mode == announcedMode) return;
    announcedMode = mode;
    sink.Announce({HomeAssistantSetValueDiscovery(prefix, unit, version, *mode)});
}

std::chrono::steady_clock::time_point MqttControl::Due() const {
    // lastLook starts at zero, so the first look is due at once.
    return lastLook + kLookEvery;
}

void MqttControl::Run() {
    // Set before the early return, so that an empty look also moves the next one on.
    lastLook = std::chrono::steady_clock::now();
    std::vector<MqttMessage> commands = sink.TakeCommands();
    if (commands.empty()) return;
    const std::size_t dropped =
        DroppedBeforeTheOff(commands, UnitCommandTopic(prefix, unit, UnitControl::Input));
    const auto first = commands.begin() + static_cast<std::ptrdiff_t>(dropped);
    for (auto command = commands.begin(); command != first; ++command) {
        Fail(*command, "dropped: an input off came after it");
    }
    for (auto command = first; command != commands.end(); ++command) CarryOut(*command);
    // Once for the whole batch, and also when commands in it failed: the dashboard then gets back
    // what the load really holds.
    afterCommand();
}

void MqttControl::CarryOut(const MqttMessage& command) {
    // Refused so that an old ON stored by the broker cannot switch the load on each time serve
    // subscribes.
    if (command.retain) {
        Fail(command, "a retained command is kept by the broker from before: not carried out");
        return;
    }
    const auto control = ControlOf(prefix, unit, command.topic);
    if (!control) return;
    const auto line = ScpiCommandOf(*control, command.payload);
    if (const auto* why = std::get_if<std::string>(&line)) {
        Fail(command, *why);
        return;
    }
    std::string scpi = std::get<ScpiCommand>(line).line;
    // A set value of 2.5 in constant current: "FUNC?" answers CURR, and the line becomes "CURR
    // 2.5". The mode is asked for now, not taken from announcedMode, because a mode command
    // earlier in the same batch may just have changed it.
    if (scpi.empty()) {
        std::string function;
        if (const std::string errors = CarryOutLine("FUNC?", &function); !errors.empty()) {
            Fail(command, "the mode could not be read: " + errors);
            return;
        }
        scpi = WithoutLineEnd(function) + " " + std::get<ScpiCommand>(line).value;
    }
    if (const std::string errors = CarryOutLine(scpi); !errors.empty()) Fail(command, scpi + ": " + errors);
}

std::string MqttControl::CarryOutLine(const std::string& line, std::string* reply) {
    // The errors come back with this line's outcome; several are joined with "; " into one text
    // for Fail.
    const Instrument::Outcome outcome = instrument.ExecuteTellingErrors(line, "MQTT");
    if (reply != nullptr) *reply = outcome.reply;
    std::string errors;
    for (const ScpiError& error : outcome.errors) {
        errors += (errors.empty() ? "" : "; ") + ScpiErrorLine(error);
    }
    return errors;
}

void MqttControl::Fail(const MqttMessage& command, const std::string& why) {
    // The payload is whatever a client sent, so its printable form is what goes to the status line
    // and into the event.
    const std::string shown = PrintableText(command.payload);
    status.Note("MQTT: " + command.topic + " '" + shown + "' was not carried out: " + why);
    std::string json = "{";
    json += JsonString("time") + ":" + JsonString(TimestampText(std::chrono::system_clock::now()));
    json += "," + JsonString("command") + ":" + JsonString(command.topic);
    json += "," + JsonString("payload") + ":" + JsonString(shown);
    json += "," + JsonString("error") + ":" + JsonString(why) + "}";
    sink.PublishEvent(UnitErrorTopic(prefix, unit), json);
}

}  // namespace pelmora::ctl
