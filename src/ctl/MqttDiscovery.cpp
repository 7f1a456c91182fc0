/*
 * Builds the discovery messages as topic and JSON text; sending them is the caller's part. UnitOf
 * first works out what the entities of one unit share, then Sensors, Controls and the set value
 * function each start from Entity, add their own fields and pair the result with its ConfigTopic.
 * Everything is derived from prefix, unit, version and mode, with no state kept between calls.
 * That is why the removal can rebuild the same topics later and clear them with empty payloads.
 */
#include "ctl/MqttDiscovery.h"

#include <cctype>

#include "master/Decimal.h"
#include "master/LoadIdentity.h"
#include "master/LoadRegisters.h"
#include "master/SetValues.h"
#include "mqtt/MqttTopics.h"
#include "records/JsonText.h"
#include "records/ReadingColumns.h"

namespace pelmora::ctl {

namespace {

// device_class: as the dashboard names the quantity; empty where it has none. The load's
// counters only grow until they are reset, which total_increasing allows for.
struct DiscoveredSensor {
    // Gives the key, label and unit through the Measurement functions, so the table holds only
    // what those do not supply.
    Measurement measurement;
    // When empty, Sensors leaves the device_class field out altogether instead of sending an empty
    // one.
    std::string_view deviceClass;
    // Chooses the state_class: total_increasing when true, measurement when false.
    bool counter;
};

constexpr DiscoveredSensor kSensors[] = {
    {Measurement::Voltage, "voltage", false},
    {Measurement::Current, "current", false},
    {Measurement::Power, "power", false},
    {Measurement::Resistance, "", false},
    {Measurement::Temperature1, "temperature", false},
    {Measurement::Temperature2, "temperature", false},
    {Measurement::Capacity, "", true},
    {Measurement::Energy, "energy", true},
    {Measurement::RunningTime, "duration", true},
};

// A unit's status is online, silent or offline; only online is available.
constexpr std::string_view kAvailableTemplate = "{{ 'online' if value == 'online' else 'offline' }}";

// Prefix "lab/bench-1" with unit 3 gives "pelmora_lab_bench_1_3". The id is part of each
// configuration topic, where a slash from the prefix would add a level. It must stay the same
// between runs: the dashboard knows the entities by it, and the removal finds its topics through
// it.
std::string IdentifierOf(const std::string& prefix, int unit) {
    std::string id = "pelmora_";
    // The cast matters: isalnum is undefined for a negative char, which a byte of a UTF-8 prefix
    // can be.
    for (const char c : prefix) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return id + "_" + std::to_string(unit);
}

std::string Capitalised(std::string_view label) {
    std::string text(label);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// A JSON object built field by field: appending, not "a" + b + "c", which is also what
// keeps GCC 12's -Wrestrict false alarm on string concatenation at -O3 away.
class JsonObject {
  public:
    // Takes a value that is already JSON, such as a list, an object or a number; Text is for plain
    // strings, which it quotes. The key is not checked for duplicates, so each may be added once
    // only.
    JsonObject& Raw(std::string_view key, std::string_view json) {
        // The text starts as "{", so a size above 1 means that a field stands before this one and
        // a comma is needed.
        text += text.size() > 1 ? "," : "";
        text += JsonString(key);
        text += ':';
        text += json;
        return *this;
    }
    JsonObject& Text(std::string_view key, std::string_view value) { return Raw(key, JsonString(value)); }
    // Adds the closing brace to a copy, so the object itself stays open.
    std::string Done() const { return text + "}"; }

  private:
    std::string text = "{";
};

// Each entity of a unit carries this same block with the same identifier, by which the dashboard
// groups them under one device.
std::string DeviceBlock(const std::string& id, const std::string& prefix, int unit,
                        std::string_view version) {
    std::string name(kMakerName);
    name += " load ";
    name += std::to_string(unit);
    name += " (";
    name += prefix;
    name += ')';
    // A JSON list with the one id, built by hand and therefore added with Raw.
    std::string identifiers = "[";
    identifiers += JsonString(id);
    identifiers += ']';
    return JsonObject()
        .Raw("identifiers", identifiers)
        .Text("name", name)
        .Text("manufacturer", kMakerName)
        .Text("model", kModelName)
        .Text("sw_version", version)
        .Done();
}

// Lists two topics, the program's status and the unit's. Entities using it also set
// availability_mode to "all", so that either one not being online makes them unavailable.
std::string Availability(const std::string& prefix, int unit) {
    std::string list = "[";
    for (const std::string& topic : {ProgramStatusTopic(prefix), UnitStatusTopic(prefix, unit)}) {
        if (list.size() > 1) list += ',';
        list += JsonObject().Text("topic", topic).Text("value_template", kAvailableTemplate).Done();
    }
    list += ']';
    return list;
}

// The link is worth showing while the unit is silent: it needs the program alone.
std::string ProgramAvailability(const std::string& prefix) {
    std::string list = "[";
    list += JsonObject()
                .Text("topic", ProgramStatusTopic(prefix))
                .Text("value_template", kAvailableTemplate)
                .Done();
    list += ']';
    return list;
}

// For the input of unit 3 under prefix "lab" this gives
// "homeassistant/switch/pelmora_lab_3/input/config". A changed component, id or key means a new
// topic, and the retained message under the old one would stay with the broker.
std::string ConfigTopic(std::string_view component, const std::string& id, std::string_view key) {
    std::string topic(kHomeAssistantDiscovery);
    topic += '/';
    topic += component;
    topic += '/';
    topic += id;
    topic += '/';
    topic += key;
    topic += "/config";
    return topic;
}

// The key must be a field of the reading's JSON: "mode" gives "{{ value_json.mode }}".
std::string ValueTemplate(std::string_view key) {
    std::string text = "{{ value_json.";
    text += key;
    text += " }}";
    return text;
}

std::string JsonList(const std::vector<std::string_view>& words) {
    std::string list = "[";
    for (std::string_view word : words) {
        if (list.size() > 1) list += ',';
        list += JsonString(word);
    }
    return list + "]";
}

// What every discovered entity of a unit shares: its name, its id, and the device it is of.
struct Unit {
    std::string prefix;
    int unit;
    std::string id;
    std::string device;
};

Unit UnitOf(const std::string& prefix, int unit, std::string_view version) {
    const std::string id = IdentifierOf(prefix, unit);
    // The id is worked out once and used for both the topics and the device block, so the two
    // cannot differ.
    return {prefix, unit, id, DeviceBlock(id, prefix, unit, version)};
}

JsonObject Entity(const Unit& u, std::string_view name, std::string_view key) {
    JsonObject config;
    // The unit's id in front keeps the same key of two units apart, as in "pelmora_lab_3_input"
    // and "pelmora_lab_4_input".
    config.Text("name", name).Text("unique_id", u.id + "_" + std::string(key));
    return config;
}

std::vector<MqttMessage> Sensors(const Unit& u) {
    std::vector<MqttMessage> messages;
    for (const DiscoveredSensor& s : kSensors) {
        const std::string_view key = MeasurementKey(s.measurement);
        JsonObject config = Entity(u, Capitalised(MeasurementLabel(s.measurement)), key);
        // All sensors read the same topic; the value template picks each one's field out of it.
        config.Text("state_topic", UnitReadingTopic(u.prefix, u.unit))
            .Text("value_template", ValueTemplate(key))
            .Text("unit_of_measurement", MeasurementUnit(s.measurement));
        if (!s.deviceClass.empty()) config.Text("device_class", s.deviceClass);
        config.Text("state_class", s.counter ? "total_increasing" : "measurement")
            .Raw("availability", Availability(u.prefix, u.unit))
            .Text("availability_mode", "all")
            .Raw("device", u.device);
        // The last field is retain: the broker keeps the configuration, so a dashboard that starts
        // later still gets it.
        messages.push_back({ConfigTopic("sensor", u.id, key), config.Done(), true});
    }
    return messages;
}

// The entity keys of the controls, each also the last part of its unique_id.
constexpr std::string_view kInputEntity = "input";
// These keys are also part of the configuration topics, so renaming one leaves the old entity's
// retained message in place.
constexpr std::string_view kModeEntity = "mode";
constexpr std::string_view kSetValueEntity = "set_value";
constexpr std::string_view kLinkEntity = "link";

// The states shown are those of the unit's readings: what the load reports, never what was
// asked of it.
std::vector<MqttMessage> Controls(const Unit& u) {
    const std::string readings = UnitReadingTopic(u.prefix, u.unit);
    const std::string availability = Availability(u.prefix, u.unit);
    std::vector<MqttMessage> messages;
    JsonObject input = Entity(u, "Input", kInputEntity);
    // Commands and states are spelled differently: the switch sends ON and OFF, while the readings
    // say on and off. Hence both the payload and the state pairs are given.
    input.Text("command_topic", UnitCommandTopic(u.prefix, u.unit, UnitControl::Input))
        .Text("state_topic", readings)
        .Text("value_template", ValueTemplate(kInputKey))
        .Text("payload_on", kControlOn)
        .Text("payload_off", kControlOff)
        .Text("state_on", "on")
        .Text("state_off", "off")
        .Raw("availability", availability)
        .Text("availability_mode", "all")
        .Raw("device", u.device);
    messages.push_back({ConfigTopic("switch", u.id, kInputEntity), input.Done(), true});

    std::vector<std::string_view> modes;
    // The select sends the chosen option back as its payload, so these names are what
    // ScpiCommandOf has to recognise through ModeNamed.
    for (const ModeSetValue& m : kModeSetValues) modes.push_back(m.name);
    JsonObject mode = Entity(u, "Mode", kModeEntity);
    mode.Text("command_topic", UnitCommandTopic(u.prefix, u.unit, UnitControl::Mode))
        .Text("state_topic", readings)
        .Text("value_template", ValueTemplate(kModeKey))
        .Raw("options", JsonList(modes))
        .Raw("availability", availability)
        .Text("availability_mode", "all")
        .Raw("device", u.device);
    messages.push_back({ConfigTopic("select", u.id, kModeEntity), mode.Done(), true});

    JsonObject link = Entity(u, "Link", kLinkEntity);
    // Reads the status topic, which is plain text, so the template tests value itself and not
    // value_json. A silent unit shows as OFF; with Availability in place of ProgramAvailability it
    // would turn unavailable just when the link is lost.
    link.Text("state_topic", UnitStatusTopic(u.prefix, u.unit))
        .Text("value_template", "{{ 'ON' if value == 'online' else 'OFF' }}")
        .Text("payload_on", "ON")
        .Text("payload_off", "OFF")
        .Text("device_class", "connectivity")
        .Raw("availability", ProgramAvailability(u.prefix))
        .Raw("device", u.device);
    messages.push_back({ConfigTopic("binary_sensor", u.id, kLinkEntity), link.Done(), true});
    return messages;
}

}  // namespace

std::vector<MqttMessage> HomeAssistantDiscovery(const std::string& prefix, int unit,
                                                std::string_view version) {
    return Sensors(UnitOf(prefix, unit, version));
}

std::vector<MqttMessage> HomeAssistantControlDiscovery(const std::string& prefix, int unit,
                                                       std::string_view version) {
    return Controls(UnitOf(prefix, unit, version));
}

MqttMessage HomeAssistantSetValueDiscovery(const std::string& prefix, int unit,
                                           std::string_view version, RegulationMode mode) {
    const Unit u = UnitOf(prefix, unit, version);
    // The register holds whole steps, and the mode's display decimals place the point: with 3
    // decimals a raw 1 is a step of 0.001. Maximum and step must use the same decimals.
    const int decimals = SetValueRowOf(mode).display.decimals;
    const ModeSetValue& m = SetValueOf(mode);
    JsonObject number = Entity(u, "Set value", kSetValueEntity);
    number.Text("command_topic", UnitCommandTopic(u.prefix, u.unit, UnitControl::SetValue))
        .Text("state_topic", UnitReadingTopic(u.prefix, u.unit))
        .Text("value_template", ValueTemplate(kSetValueKey))
        .Raw("min", "0")
        .Raw("max", DecimalText(MaxRaw(mode), decimals))
        .Raw("step", DecimalText(1, decimals))
        .Text("unit_of_measurement", m.unit)
        .Text("mode", "box")
        .Raw("availability", Availability(u.prefix, u.unit))
        .Text("availability_mode", "all")
        .Raw("device", u.device);
    // The topic does not depend on the mode, so the configuration for a new mode replaces the
    // retained one of the mode before.
    return {ConfigTopic("number", u.id, kSetValueEntity), number.Done(), true};
}

std::vector<MqttMessage> HomeAssistantDiscoveryRemoval(const std::string& prefix, int unit) {
    // The version appears only in the device block, which is thrown away here, so an empty one
    // gives the same topics.
    const Unit u = UnitOf(prefix, unit, "");
    std::vector<MqttMessage> messages;
    // Runs the same builders as the announcement and keeps just the topics, so an entity added to
    // Sensors or Controls is removed as well.
    for (const MqttMessage& m : Sensors(u)) messages.push_back({m.topic, "", true});
    for (const MqttMessage& m : Controls(u)) messages.push_back({m.topic, "", true});
    // The set value is in neither list, since its configuration needs a mode; its topic does not,
    // and is built directly. A further entity outside the two lists would need its own line here.
    messages.push_back({ConfigTopic("number", u.id, kSetValueEntity), "", true});
    return messages;
}

}  // namespace pelmora::ctl
