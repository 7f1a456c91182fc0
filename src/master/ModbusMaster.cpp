/*
 * Opens a serial device for Modbus RTU and runs register reads and single-register writes over it.
 * Read and Write repeat ReadOnce and WriteOnce while the error kind is NoAnswer; both of those go
 * through Exchange, which waits for a quiet line, sends the frame with its CRC and sorts what came
 * back into a reply or an ExchangeError. Two flags carry over between exchanges: replyOutstanding
 * lengthens the next quiet wait, and lost makes later exchanges fail without sending. Open takes
 * the lock, the descriptor and the exclusivity in that order, and the destructor gives them back
 * in reverse.
 */
#include "master/ModbusMaster.h"

#include <modbus/modbus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "master/ExclusiveRelease.h"
#include "protocol/Crc.h"

namespace pelmora::ctl {

namespace {

using std::chrono::milliseconds;

constexpr int kBaudRate = 9600;
constexpr milliseconds kResponseTimeout{500};
// 3.5 character times of silence end a frame; a little more makes sure the line is idle.
constexpr milliseconds kQuietGap{5};
// A line that keeps delivering bytes holds a request back no longer than this.
constexpr milliseconds kQuietLimit{100};
// A reply that missed its time-out comes, if at all, soon after it: before anything else is
// sent the line must have been silent this long, so that it cannot answer the next request.
constexpr milliseconds kLateReplyGap{250};
constexpr milliseconds kLateReplyLimit{2000};
// Counts the first send too: one write and at most two repeats.
constexpr int kWriteSends = 3;
constexpr std::uint8_t kWriteSingleRegister = 0x06;
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kReadInput = 0x04;

// The errno values after which the descriptor is given up; any other error keeps the kind NoAnswer
// and so leaves a repeat possible.
bool IsLinkLoss(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == ECONNRESET ||
           error == EBADF || error == EPIPE;
}

ExchangeError ErrorFrom(int error) {
    ExchangeError e;
    if (IsLinkLoss(error)) e.kind = ExchangeFailure::LinkLost;
    e.error = error;
    return e;
}

// The kind stays at its default, NoAnswer, so Read and Write ask again; the code serves the
// wording and IsSilence.
ExchangeError Garbled(int error) {
    ExchangeError e;
    e.error = error;
    return e;
}

std::string ExceptionMeaning(int code) {
    switch (code) {
        case 1:
            return "illegal function: the load does not know this request";
        case 2:
            return "illegal data address: the load has no such register";
        case 3:
            return "illegal data value: the load refuses this value";
        case 4:
            return "server device failure: the load could not carry it out";
        case 5:
            return "acknowledge: the load is still working on it";
        case 6:
            return "server device busy: the load cannot take it now";
        case 8:
            return "memory parity error";
        case 10:
            return "gateway path unavailable";
        case 11:
            return "gateway target failed to respond";
        default:
            return "an exception code the protocol does not define";
    }
}

std::string AttemptsText(int attempts) {
    switch (attempts) {
        case 1:
            return "";
        case 2:
            return ", asked twice";
        default:
            return ", asked " + std::to_string(attempts) + " times";
    }
}

// Nothing becomes ETIMEDOUT, the code IsSilence looks for, so a unit that sent broken bytes is not
// taken for a silent one.
ExchangeError FailureOfUnfit(Unfit why) {
    switch (why) {
        case Unfit::Nothing:
            return Garbled(ETIMEDOUT);
        case Unfit::OtherUnit:
            return Garbled(EMBBADSLAVE);
        case Unfit::BadCrc:
            return Garbled(EMBBADCRC);
        case Unfit::Garbled:
            break;
    }
    return Garbled(EMBBADDATA);
}

// Modbus sends the high byte first: 0x04 0x1A gives 0x041A, 1050. The caller makes sure that at +
// 1 lies within bytes.
std::uint16_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::string NoAnswerText(const ExchangeError& e) {
    switch (e.error) {
        case ETIMEDOUT:
            return "no reply within " + std::to_string(kResponseTimeout.count()) + " ms";
        case EMBBADCRC:
            return "a reply with a bad CRC";
        case EMBBADSLAVE:
            return "a reply from another unit";
        default:
            return "a reply that does not fit the request";
    }
}

}  // namespace

std::string ExchangeErrorText(const ExchangeError& e) {
    switch (e.kind) {
        case ExchangeFailure::NoAnswer:
            return NoAnswerText(e) + AttemptsText(e.attempts);
        case ExchangeFailure::Exception:
            return "exception " + std::to_string(e.exceptionCode) + ", " +
                   ExceptionMeaning(e.exceptionCode);
        case ExchangeFailure::LinkLost:
            return std::string("the device went away (") + std::strerror(e.error) + ")";
        case ExchangeFailure::EchoMismatch:
            return "the reply echoed register " + std::to_string(e.echoedRegister) + " = " +
                   std::to_string(e.echoedValue);
    }
    return "";
}

bool IsSilence(const ExchangeError& e) {
    return e.kind == ExchangeFailure::NoAnswer && e.error == ETIMEDOUT;
}

std::variant<std::unique_ptr<ModbusMaster>, OpenFailure> ModbusMaster::Open(
    const std::string& device) {
    auto locked = LockDevice(device);
    if (auto* failure = std::get_if<OpenFailure>(&locked)) return *failure;
    const int lockFd = std::get<int>(locked);
    // Undoes what is held before exclusivity is requested. The error comes in as an argument, so
    // errno is read before the cleanup calls can change it.
    const auto fail = [&](modbus_t* context, int error) -> OpenFailure {
        if (context != nullptr) modbus_free(context);
        ::close(lockFd);
        return OpenFailure{ReasonForError(error), device, error, std::nullopt};
    };

    modbus_t* context = modbus_new_rtu(device.c_str(), kBaudRate, 'N', 8, 1);
    if (context == nullptr) return fail(nullptr, errno);
    if (modbus_connect(context) == -1) return fail(context, errno);
    const int fd = modbus_get_socket(context);
    // Registered before it is set, so that no moment is left in which a signal could end the
    // program with the flag set and nothing to clear it.
    ReleaseExclusiveOnSignal(fd);
    // From here the line is open as well, so it must be closed before its context is freed; the
    // lock goes last.
    if (auto failure = SetExclusive(fd, device)) {
        ForgetExclusive(fd);
        modbus_close(context);
        modbus_free(context);
        ::close(lockFd);
        return *failure;
    }
    // Bytes that arrived before this program took the line belong to no request of its own.
    modbus_flush(context);
    return std::unique_ptr<ModbusMaster>(new ModbusMaster(context, lockFd, device));
}

ModbusMaster::ModbusMaster(modbus_t* context, int lockFd, std::string path)
    : context(context), lockFd(lockFd), path(std::move(path)) {}

ModbusMaster::~ModbusMaster() {
    // Fetched first, because the exclusivity has to be cleared through the descriptor while it is
    // still open.
    const int fd = modbus_get_socket(context);
    // A reply still on its way would be left for the next program on the line.
    if (replyOutstanding && !lost) RtuLine(fd).AwaitQuiet(kLateReplyGap, kLateReplyLimit);
    ClearExclusive(fd);
    ForgetExclusive(fd);
    modbus_close(context);
    modbus_free(context);
    ::close(lockFd);
}

int ModbusMaster::LineDescriptor() const {
    return modbus_get_socket(context);
}

// Read and Write pass their final result through here, so a lost link is remembered whichever of
// them met it. A write's optional holds a value when it failed, a read's variant when it holds the
// error alternative. Nothing sets lost back to false: a lost master has to be replaced by a new
// one.
template <typename T>
T ModbusMaster::Noted(T result) {
    const ExchangeError* error = nullptr;
    if constexpr (std::is_same_v<T, std::optional<ExchangeError>>) {
        error = result ? &*result : nullptr;
    } else {
        error = std::get_if<ExchangeError>(&result);
    }
    if (error != nullptr && error->kind == ExchangeFailure::LinkLost) lost = true;
    return result;
}

std::variant<std::vector<std::uint16_t>, ExchangeError> ModbusMaster::Read(
    int unit, RegisterKind kind, int first, int count, int attempts) {
    // The first request goes out whatever attempts says, so 0 acts like 1.
    auto result = ReadOnce(unit, kind, first, count);
    for (int sent = 2; sent <= attempts; ++sent) {
        const auto* error = std::get_if<ExchangeError>(&result);
        // An exception is the load's decision and a lost link cannot recover, so neither is asked
        // again.
        if (error == nullptr || error->kind != ExchangeFailure::NoAnswer) break;
        result = ReadOnce(unit, kind, first, count);
        // ReadOnce returns a fresh error that counts one attempt. With attempts = 2 and two silent
        // tries this sets 2, which is worded as "asked twice".
        if (auto* again = std::get_if<ExchangeError>(&result)) again->attempts = sent;
    }
    return Noted(result);
}

// Takes the request without its CRC and expects failed to be empty. If failed is still empty on
// return, received.reply is set and is an Answer or an OtherEcho, which ReadOnce and WriteOnce
// rely on when they dereference it.
Received ModbusMaster::Exchange(std::vector<std::uint8_t> request, const ReplyShape& shape,
                                std::optional<ExchangeError>& failed) {
    Received received;
    AwaitQuietLine();
    // Checked after the wait, since the wait itself may discover that the device is gone.
    if (lost) {
        failed = ErrorFrom(EIO);
        return received;
    }
    const auto frame = WithCrc(std::move(request));
    if (const int error = RtuLine(modbus_get_socket(context)).Send(frame)) {
        failed = ErrorFrom(error);
        return received;
    }
    received = RtuLine(modbus_get_socket(context)).Receive(shape, kResponseTimeout);
    // Not a byte by the time-out: the reply may still be on its way. What did come was the
    // reply, broken.
    replyOutstanding = received.bytes.empty();
    // A lost link comes first: bytes may have arrived before the device went away, and judging
    // them would report a broken reply and cause a repeat.
    if (received.lostError != 0) {
        failed = ErrorFrom(received.lostError);
    } else if (!received.reply) {
        failed = FailureOfUnfit(WhyUnfit(shape, received.bytes));
    } else if (received.reply->kind == ReplyKind::Exception) {
        ExchangeError e;
        e.kind = ExchangeFailure::Exception;
        // An exception frame is unit, function with its high bit set, code, CRC: in 01 83 02 the
        // code is 2, illegal data address.
        e.exceptionCode = received.bytes[received.reply->offset + 2];
        failed = e;
    }
    return received;
}

std::variant<std::vector<std::uint16_t>, ExchangeError> ModbusMaster::ReadOnce(int unit,
                                                                               RegisterKind kind,
                                                                               int first,
                                                                               int count) {
    const std::uint8_t function = kind == RegisterKind::Holding ? kReadHolding : kReadInput;
    std::optional<ExchangeError> failed;
    const Received received = Exchange(
        {static_cast<std::uint8_t>(unit), function, static_cast<std::uint8_t>(first >> 8),
         static_cast<std::uint8_t>(first & 0xFF), static_cast<std::uint8_t>(count >> 8),
         static_cast<std::uint8_t>(count & 0xFF)},
        ReadReplyShape(static_cast<std::uint8_t>(unit), function, count), failed);
    if (failed) return *failed;
    std::vector<std::uint16_t> values;
    // Skips unit, function and byte count. With one stray byte ahead, offset is 1, so the first
    // register is at bytes 4 and 5. FindReply has checked the full length, so the loop stays
    // within bytes.
    const std::size_t data = received.reply->offset + 3;
    for (int i = 0; i < count; ++i) values.push_back(WordAt(received.bytes, data + 2 * i));
    return values;
}

// An empty result means success. An exception or a mismatched echo ends the loop at once, because
// the load did reply.
std::optional<ExchangeError> ModbusMaster::Write(int unit, int reg, std::uint16_t value) {
    auto result = WriteOnce(unit, reg, value);
    for (int sent = 2; sent <= kWriteSends && result && result->kind == ExchangeFailure::NoAnswer;
         ++sent) {
        result = WriteOnce(unit, reg, value);
        if (result) result->attempts = sent;
    }
    return Noted(result);
}

std::optional<ExchangeError> ModbusMaster::WriteOnce(int unit, int reg, std::uint16_t value) {
    std::vector<std::uint8_t> request = {
        static_cast<std::uint8_t>(unit),       kWriteSingleRegister,
        static_cast<std::uint8_t>(reg >> 8),   static_cast<std::uint8_t>(reg & 0xFF),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    std::optional<ExchangeError> failed;
    // Exchange gets a copy of request and adds the CRC itself; the shape needs the complete frame,
    // as the echo is compared byte by byte, CRC included.
    const Received received = Exchange(request, WriteReplyShape(WithCrc(request)), failed);
    // For an Answer failed is empty, so returning it reports success. Testing it first also
    // protects the access to reply, which may be absent after a failure.
    if (failed || received.reply->kind == ReplyKind::Answer) return failed;
    ExchangeError e;
    e.kind = ExchangeFailure::EchoMismatch;
    // The echo has the request's layout: register at bytes 2 and 3, value at 4 and 5.
    e.echoedRegister = WordAt(received.bytes, received.reply->offset + 2);
    e.echoedValue = WordAt(received.bytes, received.reply->offset + 4);
    return e;
}

// Bytes left over from a broken or padded reply would be taken for the start of the next
// one: wait for the silence that ends a frame, and drop what came before it. After a request
// that went unanswered its reply may still come: wait longer, so that it is dropped too.
void ModbusMaster::AwaitQuietLine() {
    RtuLine line(modbus_get_socket(context));
    int error = 0;
    if (replyOutstanding) error = line.AwaitQuiet(kLateReplyGap, kLateReplyLimit);
    if (error == 0) error = line.AwaitQuiet(kQuietGap, kQuietLimit);
    // Cleared even when the wait ran into its limit; Exchange sets it anew after the next receive.
    replyOutstanding = false;
    if (error != 0 && IsLinkLoss(error)) lost = true;
}

}  // namespace pelmora::ctl
