#pragma once

// Readings of a watch to an MQTT broker: each row as --json writes it, and each unit's link
// state. The publisher's notices (a lost broker, dropped readings) go to stderr as they come.

#include <optional>

#include "ctl/CommandLine.h"
#include "records/ReadingColumns.h"
#include "records/RowSink.h"
#include "records/StatusLine.h"
#include "mqtt/MqttPublisher.h"
#include "mqtt/MqttSettings.h"

namespace pelmora::ctl {

// The MQTT options of the command line; nothing without --mqtt. Throws CtlFailure(Usage).
std::optional<MqttSettings> MqttSettingsFrom(const Arguments& args);

class MqttRowSink : public RowSink {
  public:
    // Starts connecting; CtlFailure(Usage) when the client cannot be set up.
    MqttRowSink(MqttSettings settings, StatusLine& status);
    ~MqttRowSink() override;
    MqttRowSink(const MqttRowSink&) = delete;
    MqttRowSink& operator=(const MqttRowSink&) = delete;

    void Write(const Reading& reading) override;
    // Retained messages, sent again after a reconnect (discovery configurations).
    void Announce(const std::vector<MqttMessage>& messages);
    // A message for whoever listens on topic, not retained.
    void PublishEvent(const std::string& topic, std::string payload);
    // Commands from the broker: what comes on topic waits for TakeCommands().
    void Subscribe(const std::string& topic);
    std::vector<MqttMessage> TakeCommands();
    // What was handed over, up to a few seconds for the broker to be reached and to take it:
    // true when it acknowledged every message.
    bool Deliver();
    // CtlFailure(BrokerRefused) once the broker has refused for good.
    void Check() override;
    // Every unit "offline", a few seconds at most for what is still queued, the last notices.
    void Close();

  private:
    void ShowNotices();

    std::string brokerName;
    std::optional<MqttPublisher> publisher;
    StatusLine& status;
    bool closed = false;
};

}  // namespace pelmora::ctl
