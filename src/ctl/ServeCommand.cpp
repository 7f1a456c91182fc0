#include <cstdio>
#include <exception>
#include <optional>

#include "Version.h"
#include "ctl/InputGuarding.h"
#include "ctl/MqttDiscovery.h"
#include "ctl/MqttRowSink.h"
#include "ctl/OptionValues.h"
#include "ctl/Subcommands.h"
#include "programs/SwitchOff.h"
#include "records/RowSink.h"
#include "scpi/ScpiServer.h"

namespace pelmora::ctl {

namespace {

constexpr long kMostClients = 1000;

ListenAddress ListenFrom(const Arguments& args) {
    const std::string text = args.Value("--listen").value_or("");
    const auto address = ParseListenAddress(text);
    if (!address) {
        throw CtlFailure(ExitStatus::Usage,
                         "--listen '" + text +
                             "' is not ADDRESS:PORT with a numeric address (127.0.0.1:5025, "
                             "0.0.0.0:5025, [::1]:5025)");
    }
    return *address;
}

// Whether to announce the load to dashboards; only with --mqtt.
bool DiscoveryFrom(const Arguments& args, bool mqtt) {
    const auto discovery = args.Value("--mqtt-discovery");
    if (!discovery) return false;
    if (*discovery != kHomeAssistantDiscovery) {
        throw CtlFailure(ExitStatus::Usage, "--mqtt-discovery '" + *discovery +
                                                "' is not homeassistant, the one convention known");
    }
    if (!mqtt) throw CtlFailure(ExitStatus::Usage, "--mqtt-discovery needs --mqtt URL");
    return true;
}

bool IsLoopback(const ListenAddress& address) {
    return address.host.starts_with("127.") || address.host == "::1";
}

// The load read every interval for the broker; FETCh answers from these readings too. While
// the link is down a reading with nothing in it says so: the unit is silent.
class MqttPoll : public ServeTask {
  public:
    MqttPoll(LoadSession& session, int unit, std::chrono::nanoseconds interval,
             LinkRecovery& recovery, MqttRowSink& sink, Instrument& instrument)
        : session(session),
          unit(unit),
          interval(interval),
          recovery(recovery),
          sink(sink),
          instrument(instrument) {}

    std::chrono::steady_clock::time_point Due() const override { return next; }

    void Run() override {
        next = std::max(next + interval, std::chrono::steady_clock::now());
        recovery.Tend();
        Reading reading;
        if (recovery.Down()) {
            reading.time = std::chrono::system_clock::now();
            reading.unit = unit;
        } else {
            reading = session.ReadUnit(unit);
        }
        if (reading.measurements) instrument.Observe(*reading.measurements);
        sink.Write(reading);
    }

  private:
    LoadSession& session;
    int unit;
    std::chrono::nanoseconds interval;
    LinkRecovery& recovery;
    MqttRowSink& sink;
    Instrument& instrument;
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
};

// A lost device is tried again once a second even while no client asks for anything.
class LinkTending : public ServeTask {
  public:
    explicit LinkTending(LinkRecovery& recovery) : recovery(recovery) {}

    std::chrono::steady_clock::time_point Due() const override {
        // The recovery keeps its own once-a-second pace; a tenth of that here is soon enough.
        constexpr auto kLook = LinkRecovery::kRetryPeriod / 10;
        return recovery.Down() ? last + kLook : std::chrono::steady_clock::time_point::max();
    }

    void Run() override {
        last = std::chrono::steady_clock::now();
        recovery.Tend(last);
    }

  private:
    LinkRecovery& recovery;
    std::chrono::steady_clock::time_point last{};
};

// The input a client switched on goes off with the server, confirmed.
void SwitchOffIfOurs(const Instrument& instrument, LoadSession& session, int unit,
                     LinkRecovery& recovery, StopSignals& stops) {
    if (!instrument.InputOnByUs()) return;
    const OffResult off = SwitchOff(session, unit, OffLimits{}, recovery, stops);
    if (off.confirmedAt) {
        std::fprintf(stderr, "pelmora-ctl: %s: the input switched on through serve is off, confirmed\n",
                     session.device().c_str());
        return;
    }
    throw CtlFailure(ExitStatus::OffNotConfirmed,
                     session.device() +
                         ": the load may still be drawing current: switch it off at the load (the "
                         "input off was not confirmed in " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(off.limit).count()) +
                         " s, " + std::to_string(off.attempts) + " attempts; the last: " +
                         off.lastFailure + ")");
}

}  // namespace

void RunServe(const Arguments& args) {
    const ListenAddress listen = ListenFrom(args);
    const auto maxClients = *WholeFrom(args, "--max-clients", 1, kMostClients);
    const auto interval = Nanoseconds(*SecondsFrom(args, "--interval", kShortestInterval));
    const std::string device = DeviceFrom(args);
    const int unit = UnitFrom(args);
    auto mqttSettings = MqttSettingsFrom(args);
    const bool discovery = DiscoveryFrom(args, mqttSettings.has_value());
    if (args.Has("--interval") && !mqttSettings) {
        throw CtlFailure(ExitStatus::Usage, "--interval is the time between MQTT readings: it needs --mqtt URL");
    }

    // The address first: a server that cannot listen has no reason to hold the line.
    ScpiServer server(listen, static_cast<std::size_t>(maxClients));
    StopSignals stops;
    LoadSession session(DeviceNameFrom(args));
    // The load as it is at the start is the one a reconnection takes back; a load that does
    // not answer yet is known by its first answer.
    [[maybe_unused]] const auto first = session.TryReadBlock(unit, RegisterKind::Holding);
    StatusLine status(false);
    InputGuarding* guarding = nullptr;
    LinkRecovery recovery(session, [&status, &guarding](const LinkRecovery::Event& event) {
        // Guarded again before the return is told.
        if (event.change == LinkRecovery::Change::Back && guarding != nullptr) guarding->Rearm();
        if (event.change != LinkRecovery::Change::AttemptFailed) status.Note(event.text);
    });
    LinkTending tending(recovery);
    SessionLoad load(session, unit, recovery);
    InputGuarding guard(session, unit);
    guarding = &guard;
    GuardedLoad guardedLoad(load, guard);
    Instrument instrument(guardedLoad, kVersion);
    guard.Follow(instrument);
    std::optional<MqttRowSink> mqtt;
    std::optional<MqttPoll> poll;
    if (mqttSettings) {
        const std::string prefix = mqttSettings->broker.prefix;
        mqtt.emplace(std::move(*mqttSettings), status);
        if (discovery) mqtt->Announce(HomeAssistantDiscovery(prefix, unit, kVersion));
        poll.emplace(session, unit, interval, recovery, *mqtt, instrument);
    }
    if (!IsLoopback(server.Bound())) {
        status.Note("listening beyond this machine: SCPI over a raw socket has no "
                    "authentication, so anyone who reaches " + ListenText(server.Bound()) +
                    " can switch the load; keep it behind a firewall");
    }
    WriteOut(stdout, "listening on " + ListenText(server.Bound()) + "\n");
    // However serving ends, an input switched on through it goes off before the program does.
    std::exception_ptr failure;
    try {
        std::vector<ServeTask*> tasks{&tending, &guard};
        if (poll) tasks.push_back(&*poll);
        server.Run(instrument, stops, tasks);
    } catch (...) {
        failure = std::current_exception();
    }
    if (mqtt) mqtt->Close();
    try {
        SwitchOffIfOurs(instrument, session, unit, recovery, stops);
    } catch (...) {
        // Either the off is confirmed or stderr says plainly that it is not: the guard is
        // for the ends the server cannot speak for itself.
        guard.Disarm();
        throw;
    }
    guard.Disarm();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace pelmora::ctl
