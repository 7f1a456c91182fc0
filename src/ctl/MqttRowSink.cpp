#include "ctl/MqttRowSink.h"

#include <cstdlib>

#include "master/ExitStatus.h"
#include "ctl/OptionValues.h"
#include "records/ReadingFormats.h"

namespace pelmora::ctl {

namespace {

// Long enough for a broker that is there to take what is queued, short enough that Ctrl-C
// still ends the program promptly when it is not.
constexpr std::chrono::seconds kCloseWait{3};

// A unit from which nothing usable came is silent, whatever the reason.
UnitStatus StatusOf(const Reading& reading) {
    return reading.settings || reading.measurements ? UnitStatus::Online : UnitStatus::Silent;
}

}  // namespace

std::optional<MqttSettings> MqttSettingsFrom(const Arguments& args) {
    // Without --mqtt the queue's default is no reason to refuse: only a given one counts.
    const auto queue = args.Has("--mqtt-queue")
                           ? WholeFrom(args, "--mqtt-queue", 1, static_cast<long>(kMaxMqttQueue))
                           : std::nullopt;
    const MqttOptionValues values{
        args.Value("--mqtt"),
        args.Value("--mqtt-user"),
        args.Value("--mqtt-password-file"),
        args.Value("--mqtt-tls"),
        queue ? std::optional<std::size_t>(static_cast<std::size_t>(*queue)) : std::nullopt,
    };
    return ResolveMqttSettings(values, std::getenv(kMqttPasswordVariable));
}

MqttRowSink::MqttRowSink(MqttSettings settings, StatusLine& status)
    : brokerName(BrokerName(settings.broker)), status(status) {
    try {
        publisher.emplace(std::move(settings));
    } catch (const std::runtime_error& e) {
        throw CtlFailure(ExitStatus::Usage, e.what());
    }
}

MqttRowSink::~MqttRowSink() {
    Close();
}

void MqttRowSink::Write(const Reading& reading) {
    // Handed over first, so that a reading taken after a refusal is counted as not delivered.
    publisher->setUnitStatus(reading.unit, StatusOf(reading));
    publisher->publishReading(reading.unit, ReadingJson(reading));
    Check();
    ShowNotices();
}

void MqttRowSink::Announce(const std::vector<MqttMessage>& messages) {
    for (const MqttMessage& m : messages) publisher->setRetained(m.topic, m.payload);
    ShowNotices();
}

void MqttRowSink::PublishEvent(const std::string& topic, std::string payload) {
    publisher->publishEvent(topic, std::move(payload));
}

void MqttRowSink::Subscribe(const std::string& topic) {
    publisher->subscribe(topic);
}

std::vector<MqttMessage> MqttRowSink::TakeCommands() {
    ShowNotices();
    return publisher->takeInbound();
}

bool MqttRowSink::Deliver() {
    publisher->waitConnected(kCloseWait);
    Close();
    Check();
    return publisher->allDelivered();
}

void MqttRowSink::Check() {
    if (const auto why = publisher->refusal()) {
        const std::size_t lost = publisher->readingsNotDelivered();
        throw CtlFailure(ExitStatus::BrokerRefused,
                         "MQTT: " + brokerName + " refused (" + *why + "); " +
                             std::to_string(lost) + (lost == 1 ? " reading" : " readings") +
                             " not delivered; check the user, the password, the broker's ACL, "
                             "the certificate and the URL");
    }
}

void MqttRowSink::Close() {
    if (closed) return;
    closed = true;
    publisher->finish(kCloseWait);
    if (!publisher->refusal()) ShowNotices();
}

void MqttRowSink::ShowNotices() {
    for (const std::string& line : publisher->takeNotices()) status.Note(line);
}

}  // namespace pelmora::ctl
