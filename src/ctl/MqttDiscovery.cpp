/*
 * Builds the messages by which Home Assistant finds the sensors of one unit, one message for each
 * row of kSensors. The identifier, the device block and the availability list are made once and
 * repeated in each message, which gathers the sensors under one device. All of them read the same
 * topic, and each takes its own field from the JSON there. Nothing is sent here: the caller gets
 * the list.
 */
#include "ctl/MqttDiscovery.h"

#include <cctype>

#include "master/LoadIdentity.h"
#include "mqtt/MqttTopics.h"
#include "records/JsonText.h"
#include "records/ReadingColumns.h"

namespace pelmora::ctl {

namespace {

// device_class: as the dashboard names the quantity; empty where it has none. The load's
// counters only grow until they are reset, which total_increasing allows for.
struct DiscoveredSensor {
    // Gives the key, the label and the unit, so a sensor's name and its field in the reading come
    // from one place.
    Measurement measurement;
    std::string_view deviceClass;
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

// Anything but a letter or digit becomes an underscore, since a slash in the prefix would add a
// level to the discovery topic. Prefix "lab/bench-2" with unit 3 gives "pelmora_lab_bench_2_3".
// The id is also the stem of each unique_id, so changing how it is made would turn up as new
// sensors in Home Assistant.
std::string IdentifierOf(const std::string& prefix, int unit) {
    std::string id = "pelmora_";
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
    // The text starts as "{", so a size above 1 means a field is already in and a comma is due.
    // The value goes in unquoted and must be complete JSON by itself, such as an array or a
    // finished object; plain strings go through Text.
    JsonObject& Raw(std::string_view key, std::string_view json) {
        text += text.size() > 1 ? "," : "";
        text += JsonString(key);
        text += ':';
        text += json;
        return *this;
    }
    JsonObject& Text(std::string_view key, std::string_view value) { return Raw(key, JsonString(value)); }
    // Returns a closed copy and leaves the object itself open.
    std::string Done() const { return text + "}"; }

  private:
    std::string text = "{";
};

std::string DeviceBlock(const std::string& id, const std::string& prefix, int unit,
                        std::string_view version) {
    std::string name(kMakerName);
    name += " load ";
    name += std::to_string(unit);
    name += " (";
    name += prefix;
    name += ')';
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

// Names the program's status topic and the unit's. With availability_mode "all" both must read
// online: if the program is online but the unit is silent, the template turns silent into offline
// and the sensor shows as unavailable.
std::string Availability(const std::string& prefix, int unit) {
    std::string list = "[";
    for (const std::string& topic : {ProgramStatusTopic(prefix), UnitStatusTopic(prefix, unit)}) {
        if (list.size() > 1) list += ',';
        list += JsonObject().Text("topic", topic).Text("value_template", kAvailableTemplate).Done();
    }
    list += ']';
    return list;
}

}  // namespace

std::vector<MqttMessage> HomeAssistantDiscovery(const std::string& prefix, int unit,
                                                std::string_view version) {
    const std::string id = IdentifierOf(prefix, unit);
    const std::string device = DeviceBlock(id, prefix, unit, version);
    const std::string availability = Availability(prefix, unit);
    std::vector<MqttMessage> messages;
    for (const DiscoveredSensor& s : kSensors) {
        const std::string key(MeasurementKey(s.measurement));
        // Picks one field out of the shared reading by its key, so the keys here and those in the
        // published JSON must stay the same.
        std::string valueTemplate = "{{ value_json.";
        valueTemplate += key;
        valueTemplate += " }}";
        JsonObject config;
        config.Text("name", Capitalised(MeasurementLabel(s.measurement)))
            .Text("unique_id", id + "_" + key)
            .Text("state_topic", UnitReadingTopic(prefix, unit))
            .Text("value_template", valueTemplate)
            .Text("unit_of_measurement", MeasurementUnit(s.measurement));
        // Left out altogether when there is none, as an empty string is not a valid device class.
        if (!s.deviceClass.empty()) config.Text("device_class", s.deviceClass);
        config.Text("state_class", s.counter ? "total_increasing" : "measurement")
            .Raw("availability", availability)
            .Text("availability_mode", "all")
            .Raw("device", device);
        std::string topic(kHomeAssistantDiscovery);
        topic += "/sensor/";
        topic += id;
        topic += '/';
        topic += key;
        topic += "/config";
        messages.push_back({std::move(topic), config.Done(), true});
    }
    return messages;
}

}  // namespace pelmora::ctl
