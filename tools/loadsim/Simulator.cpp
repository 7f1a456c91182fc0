#include "loadsim/Simulator.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "loadsim/Ratings.h"
#include "loadsim/RtuSlave.h"
#include "protocol/Crc.h"

namespace pelmora::loadsim {
namespace {

// A master that sends faster than the line can answer finds requests beyond these left out.
constexpr std::size_t kMaxQueuedReplies = 8;

// A given seed makes the random sequence repeatable; otherwise two draws fill the upper and lower
// 32 bits.
std::uint64_t Seed(const Options& options) {
    if (options.seed) return *options.seed;
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

// An option that was not given stays an empty time, which the loop reads as an event that never
// falls due.
std::optional<Clock::time_point> After(Clock::time_point start, std::optional<double> seconds) {
    if (!seconds) return std::nullopt;
    return start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*seconds));
}

// The length counts from the start of the silence, not of the program: silent after 10 s for 5 s
// gives 10 s and 15 s. Without a start the length is ignored.
Silence ScheduledSilence(const Options& options, Clock::time_point start) {
    const auto from = After(start, options.silentAfterSeconds);
    return {from, from ? After(*from, options.silentForSeconds) : std::nullopt};
}

// A pseudo-terminal other than the one named: the kernel hands out the lowest free number, so
// while the first one holds the old number the second has another.
std::unique_ptr<PseudoTerminal> PseudoTerminalOtherThan(const std::string& device) {
    auto pty = std::make_unique<PseudoTerminal>();
    if (pty->devicePath() != device) return pty;
    // The first one is still open while this one is made and closes only as the function returns.
    return std::make_unique<PseudoTerminal>();
}

// A moment already past becomes a zero timeout, since ppoll rejects a negative one. 1.5 s gives 1
// s and 500,000,000 ns.
timespec Timeout(Clock::duration d) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, Clock::duration::zero()))
            .count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

// Members are initialised in the order the class declares them, and several rely on it: random
// comes before meter and faults, pty before lastDevice, modelTime before the times counted from
// it. Keep that order when adding one.
Simulator::Simulator(const Options& options)
    : options(options),
      random(Seed(options)),
      meter(random, options.noise),
      units(options, meter),
      faults(options.faults, random),
      trace(options.tracePath),
      pty(std::make_unique<PseudoTerminal>()),
      modelTime(Clock::now()),
      vanishAt(After(modelTime, options.vanishSeconds)),
      silence(ScheduledSilence(options, modelTime)),
      plug(options.replug, modelTime),
      lastDevice(pty->devicePath()) {
    // The link is made last, so a refused start state or a trace file that cannot be opened throws
    // before there is one.
    link.emplace(PortsDirectory(), options.com, pty->devicePath());
}

int Simulator::run(SignalInbox& signals) {
    std::printf("%s\n%s\n", pty->devicePath().c_str(), link->path().c_str());
    std::fflush(stdout);
    for (;;) {
        const auto wakeUp = nextWakeUp();
        const Clock::time_point before = Clock::now();
        if (vanishAt && before >= *vanishAt) {
            if (pty) pty->close();
            return 0;
        }
        const short lineEvents = lineFull ? POLLIN | POLLOUT : POLLIN;
        // Without a device ppoll passes over the line's entry.
        std::array<pollfd, 3> fds{{{lineFd(), lineEvents, 0},
                                   {signals.fd(), POLLIN, 0},
                                   {pty ? pty->openerWatch() : -1, POLLIN, 0}}};
        const timespec timeout = Timeout(wakeUp ? *wakeUp - before : Clock::duration::zero());
        if (ppoll(fds.data(), fds.size(), wakeUp ? &timeout : nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        const Clock::time_point now = Clock::now();
        if (fds[1].revents != 0 && !obey(signals, now)) return 0;
        if (silence.update(now)) noteSilence(now);
        if (plug.update(now)) notePlug(now);
        if (!pty) continue;
        if (fds[2].revents & POLLIN) pty->noteCloses();
        if (fds[0].revents & POLLOUT) lineFull = false;
        if (fds[0].revents & POLLIN) {
            readRequests(now);
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            throw std::runtime_error("the pseudo-terminal failed");
        }
        if (auto request = framer.expire(now)) answer(*request, now);
        writeDue(now);
        // Between frames: looking who holds the device takes longer than a character.
        if (pty->closeNoted() && pacer.queued() == 0 && !framer.deadline()) {
            pty->clearExclusivityIfUnheld();
        }
    }
}

// Takes every waiting signal in one go, but a stop returns at once and leaves the rest unread. A
// silence toggle is noted here because Silence::update() reports only the changes it makes itself.
bool Simulator::obey(SignalInbox& signals, Clock::time_point now) {
    while (const auto command = signals.take()) {
        switch (*command) {
            case Command::Stop:
                return false;
            case Command::ToggleSilence:
                silence.toggle();
                noteSilence(now);
                break;
            case Command::TogglePlug:
                plug.toggle(now);
                notePlug(now);
                break;
        }
    }
    return true;
}

void Simulator::noteSilence(Clock::time_point now) {
    trace.note(silence.active() ? "silent" : "answering", now);
}

// Brings the device and link in line with the plug, so call it only after the plug's state has
// changed.
void Simulator::notePlug(Clock::time_point now) {
    if (plug.pluggedIn()) {
        plugIn(now);
    } else {
        pullPlug(now);
    }
}

void Simulator::pullPlug(Clock::time_point now) {
    // Whatever was on its way goes down with the line.
    link.reset();
    pty.reset();
    // A fresh framer and pacer drop a half-received request and the queued replies, so neither
    // reaches the next device.
    framer = RequestFramer{};
    pacer = ReplyPacer{};
    lineFull = false;
    trace.note("unplugged", now);
}

// The link is made again under the same port name but for the new device path, so only that path
// is printed.
void Simulator::plugIn(Clock::time_point now) {
    pty = PseudoTerminalOtherThan(lastDevice);
    lastDevice = pty->devicePath();
    link.emplace(PortsDirectory(), options.com, lastDevice);
    trace.note(("plugged " + lastDevice).c_str(), now);
    std::printf("%s\n", lastDevice.c_str());
    std::fflush(stdout);
}

int Simulator::lineFd() const {
    return pty ? pty->master() : -1;
}

std::optional<Clock::time_point> Simulator::nextWakeUp() const {
    std::optional<Clock::time_point> earliest;
    // While the line is full the next byte may already be overdue, and counting it would make
    // every timeout zero. POLLOUT ends that wait instead.
    const auto nextByte = lineFull ? std::nullopt : pacer.nextDue();
    for (const auto& t :
         {framer.deadline(), nextByte, vanishAt, silence.nextChange(), plug.nextChange()}) {
        if (t && (!earliest || *t < *earliest)) earliest = t;
    }
    return earliest;
}

// Reads until EAGAIN, which relies on the master being non-blocking. One chunk may complete
// several requests, and each is answered before the next read. A read of zero bytes counts as an
// error.
void Simulator::readRequests(Clock::time_point now) {
    std::array<std::uint8_t, 512> buffer{};
    for (;;) {
        const ssize_t n = ::read(pty->master(), buffer.data(), buffer.size());
        if (n > 0) {
            for (const Frame& request :
                 framer.feed({buffer.data(), static_cast<std::size_t>(n)}, now)) {
                answer(request, now);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        throw std::system_error(n < 0 ? errno : EIO, std::generic_category(),
                                "read from the pseudo-terminal");
    }
}

void Simulator::answer(const Frame& request, Clock::time_point now) {
    trace.received(request, now);
    // The loads move on only when a request arrives, in one step covering the time since the last
    // one, and before their registers are read. At speed 10, a gap of 2 s is 20 simulated seconds.
    // Requests that get no reply count too.
    units.advance(options.speed * std::chrono::duration<double>(now - modelTime).count());
    modelTime = now;
    auto reply = replyTo(request);
    if (!reply || pacer.queued() >= kMaxQueuedReplies) return;
    auto line = faults.apply(std::move(*reply));
    if (!line) return;
    // A slave answers once the request's closing silence has passed.
    auto start = now + kFrameGap + faults.delay();
    if (faults.leadWithStrayByte()) {
        // The stray byte is queued as an entry of its own, and the reply's start moves back by
        // that byte's time on the line plus the pause.
        pacer.queue({faults.strayByteValue()}, start);
        start += kCharacterTime + faults.strayBytePause();
    }
    pacer.queue(std::move(*line), start);
}

std::optional<Frame> Simulator::replyTo(const Frame& request) {
    // A silent load hears nothing, as one switched off or with its cable pulled.
    if (silence.active()) return std::nullopt;
    SimulatedUnit* unit = units.addressedBy(request);
    if (unit == nullptr) return std::nullopt;
    const Admission admission = faults.admit(request);
    switch (admission.handling) {
        case Admission::Handling::Serve:
            break;
        case Admission::Handling::Refuse:
            return ExceptionReply(unit->address, request[1], admission.exceptionCode);
        case Admission::Handling::Ignore:
            return std::nullopt;
        case Admission::Handling::EchoOnly:
            // A write's reply repeats its first six bytes: unit, function, address and value
            // (or count).
            if (request.size() < 8) return std::nullopt;
            return WithCrc(Frame(request.begin(), request.begin() + 6));
    }
    return AnswerRequest(request, unit->address, unit->bank);
}

// A write may take only part of the due bytes. The pacer is told how many went, and the replies it
// hands back are traced as sent. After EINTR nothing is reported as written, so the same bytes are
// tried again on a later pass.
void Simulator::writeDue(Clock::time_point now) {
    const auto due = pacer.due(now);
    if (due.empty() || lineFull) return;
    const ssize_t n = ::write(pty->master(), due.data(), due.size());
    if (n < 0) {
        if (errno == EINTR) return;
        // The device's input is full while no one reads it: wait until it takes bytes again.
        if (errno == EAGAIN) {
            lineFull = true;
            return;
        }
        throw std::system_error(errno, std::generic_category(), "write to the pseudo-terminal");
    }
    for (const Frame& reply : pacer.written(static_cast<std::size_t>(n), now)) trace.sent(reply, now);
}

}  // namespace pelmora::loadsim
