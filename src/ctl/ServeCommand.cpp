#include <cstdio>
#include <exception>
#include <optional>

#include "Version.h"
#include "ctl/InputGuarding.h"
#include "ctl/MqttControl.h"
#include "ctl/MqttDiscovery.h"
#include "ctl/MqttRowSink.h"
#include "ctl/OptionValues.h"
#include "ctl/Subcommands.h"
#include "programs/MasterLoad.h"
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

void NeedsMqtt(const Arguments& args, std::string_view option, bool mqtt) {
    if (args.Has(option) && !mqtt) {
        throw CtlFailure(ExitStatus::Usage, std::string(option) + " needs --mqtt URL");
    }
}

// Empty retained messages on every configuration a serve of the unit may have announced.
void RemoveDiscovery(MqttSettings settings, int unit) {
    const std::string prefix = settings.broker.prefix;
    const std::string broker = BrokerName(settings.broker);
    StatusLine status(false);
    MqttRowSink mqtt(std::move(settings), status);
    mqtt.Announce(HomeAssistantDiscoveryRemoval(prefix, unit));
    if (!mqtt.Deliver()) {
        throw CtlFailure(ExitStatus::OutputFailed,
                         "MQTT: " + broker + " did not take the removal of the discovery "
                                             "messages: they may still be there");
    }
    WriteOut(stdout, "removed the discovery messages of unit " + std::to_string(unit) +
                         " under " + std::string(kHomeAssistantDiscovery) + "/ from " + broker +
                         "\n");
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
        if (control != nullptr) control->Follow(reading);
        sink.Write(reading);
    }

    // The next reading at once: a command from the broker was carried out.
    void Soon() { next = std::chrono::steady_clock::now(); }
    MqttControl* control = nullptr;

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

// Each error queued, on stderr with the client that caused it, a few a second at most: a
// client that sends garbage must not fill the operator's log, nor block serve on a full pipe.
class ErrorNotes {
  public:
    void Note(std::string_view client, const ScpiError& error) {
        const auto now = std::chrono::steady_clock::now();
        if (now - windowStart >= std::chrono::seconds(1)) {
            windowStart = now;
            inWindow = 0;
        }
        if (++inWindow > kPerSecond) {
            ++unsaid;
            return;
        }
        std::string more;
        if (unsaid > 0) more = " (" + std::to_string(unsaid) + " errors before it not shown)";
        unsaid = 0;
        std::fprintf(stderr, "pelmora-ctl: %.*s: %s%s\n", static_cast<int>(client.size()), client.data(),
                     ScpiErrorLine(error).c_str(), more.c_str());
    }

  private:
    static constexpr int kPerSecond = 5;
    std::chrono::steady_clock::time_point windowStart{};
    int inWindow = 0;
    long unsaid = 0;
};

// The input a client switched on goes off with the server, confirmed within one deadline
// whether the load is silent or gone; a second stop signal ends the wait for a device that went
// away.
void SwitchOffIfOurs(const Instrument& instrument, LoadSession& session, int unit,
                     LinkRecovery& recovery, StopSignals& stops) {
    using Clock = std::chrono::steady_clock;
    if (!instrument.InputOnByUs()) return;
    const auto start = Clock::now();
    const char* device = session.device().c_str();
    const auto confirmed = [device] {
        std::fprintf(stderr, "pelmora-ctl: %s: the input switched on through serve is off, confirmed\n", device);
    };
    int attempts = 0;
    std::string lastFailure = "the device is gone";
    recovery.Tend();
    if (!recovery.Down()) {
        ++attempts;
        if (const auto failure = session.TryWriteVerified(unit, InputWrite(false))) {
            lastFailure = failure->what();
            recovery.Tend();
        } else {
            confirmed();
            return;
        }
    }
    std::fprintf(stderr,
                 "pelmora-ctl: %s: %s: switching off the input switched on through serve, for up "
                 "to %lld s (a second Ctrl-C or SIGTERM ends the wait)\n",
                 device, recovery.Down() ? "gone" : "no confirmed off yet",
                 static_cast<long long>(kOffConfirmLimit.count()));
    const auto left = std::max<Clock::duration>(kOffConfirmLimit - (Clock::now() - start), Clock::duration::zero());
    MasterLoad load(session, unit, recovery);
    const OffResult off = SwitchOff(load, OffLimits{left, left}, stops);
    if (off.confirmedAt) {
        confirmed();
        return;
    }
    if (!off.lastFailure.empty()) lastFailure = off.lastFailure;
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start);
    throw CtlFailure(ExitStatus::OffNotConfirmed,
                     session.device() +
                         ": the load may still be drawing current: switch it off at the load (the "
                         "input off was not confirmed in " +
                         std::to_string(waited.count()) + " s, " + std::to_string(attempts + off.attempts) +
                         " attempts; the last: " + lastFailure + "; the off guard takes over)");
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
    NeedsMqtt(args, "--mqtt-control", mqttSettings.has_value());
    NeedsMqtt(args, "--mqtt-discovery-remove", mqttSettings.has_value());
    if (args.Has("--mqtt-discovery-remove")) return RemoveDiscovery(std::move(*mqttSettings), unit);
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
    SessionLoad sessionLoad(session, unit, recovery);
    BackgroundLoad load(sessionLoad);
    InputGuarding guard(session, unit);
    guarding = &guard;
    // The guard is armed on this thread, before the exchange that may switch the input on.
    GuardedLoad guardedLoad(load, guard);
    Instrument instrument(guardedLoad, kVersion);
    ErrorNotes notes;
    instrument.OnError([&notes](std::string_view client, const ScpiError& error) { notes.Note(client, error); });
    guard.Follow(instrument);
    std::optional<MqttRowSink> mqtt;
    std::optional<MqttPoll> poll;
    std::optional<MqttControl> control;
    if (mqttSettings) {
        const std::string prefix = mqttSettings->broker.prefix;
        mqtt.emplace(std::move(*mqttSettings), status);
        if (discovery) mqtt->Announce(HomeAssistantDiscovery(prefix, unit, kVersion));
        poll.emplace(session, unit, interval, recovery, *mqtt, instrument);
        if (args.Has("--mqtt-control")) {
            control.emplace(*mqtt, instrument, prefix, unit, std::string(kVersion), status,
                            [&poll] { poll->Soon(); });
            control->Start();
            poll->control = &*control;
        }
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
        if (control) tasks.push_back(&*control);
        server.Run(instrument, load, stops, tasks);
    } catch (...) {
        failure = std::current_exception();
    }
    if (mqtt) mqtt->Close();
    // An off not confirmed leaves the guard armed: it switches the input off once serve is
    // gone, as after a kill, while serve ends at its documented deadline.
    try {
        SwitchOffIfOurs(instrument, session, unit, recovery, stops);
    } catch (...) {
        guard.HandOver();
        throw;
    }
    guard.Disarm();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace pelmora::ctl
