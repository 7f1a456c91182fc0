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

std::string Field(std::string_view key, const std::string& jsonValue) {
    return JsonString(key) + ":" + jsonValue;
}

std::string DeviceBlock(const std::string& id, const std::string& prefix, int unit,
                        std::string_view version) {
    return "{" + Field("identifiers", "[" + JsonString(id) + "]") + "," +
           Field("name", JsonString(std::string(kMakerName) + " load " + std::to_string(unit) + " (" + prefix + ")")) +
           "," + Field("manufacturer", JsonString(kMakerName)) + "," +
           Field("model", JsonString(kModelName)) + "," +
           Field("sw_version", JsonString(version)) + "}";
}

std::string Availability(const std::string& prefix, int unit) {
    const auto entry = [](const std::string& topic) {
        return "{" + Field("topic", JsonString(topic)) + "," +
               Field("value_template", JsonString(kAvailableTemplate)) + "}";
    };
    return "[" + entry(ProgramStatusTopic(prefix)) + "," + entry(UnitStatusTopic(prefix, unit)) + "]";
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
        std::string payload = "{" + Field("name", JsonString(Capitalised(MeasurementLabel(s.measurement)))) +
                              "," + Field("unique_id", JsonString(id + "_" + key)) + "," +
                              Field("state_topic", JsonString(UnitReadingTopic(prefix, unit))) + "," +
                              Field("value_template", JsonString("{{ value_json." + key + " }}")) + "," +
                              Field("unit_of_measurement", JsonString(MeasurementUnit(s.measurement)));
        if (!s.deviceClass.empty()) payload += "," + Field("device_class", JsonString(s.deviceClass));
        payload += "," + Field("state_class", JsonString(s.counter ? "total_increasing" : "measurement")) +
                   "," + Field("availability", availability) + "," +
                   Field("availability_mode", JsonString("all")) + "," + Field("device", device) + "}";
        messages.push_back({std::string(kHomeAssistantDiscovery) + "/sensor/" + id + "/" + key + "/config",
                            std::move(payload), true});
    }
    return messages;
}

}  // namespace pelmora::ctl
