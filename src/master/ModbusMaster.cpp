#include "master/ModbusMaster.h"

#include <modbus/modbus.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <type_traits>

namespace pelmora::ctl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBaudRate = 9600;
constexpr std::uint32_t kResponseTimeoutUs = 500'000;
// A reply's bytes follow each other within a character time (1.04 ms at 9600 baud); a USB
// adapter hands them over in bursts a few milliseconds apart. A longer gap is a broken reply.
constexpr std::uint32_t kByteTimeoutUs = 100'000;
// 3.5 character times of silence end a frame; a little more makes sure the line is idle.
constexpr milliseconds kQuietGap{5};
constexpr milliseconds kQuietLimit{100};
constexpr std::uint8_t kWriteSingleRegister = 0x06;
constexpr std::uint8_t kExceptionFlag = 0x80;

bool IsException(int error) {
    return error > MODBUS_ENOBASE && error < MODBUS_ENOBASE + MODBUS_EXCEPTION_MAX;
}

bool IsLinkLoss(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == ECONNRESET ||
           error == EBADF || error == EPIPE;
}

ExchangeError ErrorFrom(int error) {
    ExchangeError e;
    if (IsException(error)) {
        e.kind = ExchangeFailure::Exception;
        e.exceptionCode = error - MODBUS_ENOBASE;
    } else if (IsLinkLoss(error)) {
        e.kind = ExchangeFailure::LinkLost;
    }
    e.error = error;
    return e;
}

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

std::string NoAnswerText(const ExchangeError& e) {
    switch (e.error) {
        case ETIMEDOUT:
            return "no reply within " + std::to_string(kResponseTimeoutUs / 1000) + " ms";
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
            return NoAnswerText(e) + (e.attempts > 1 ? ", asked twice" : "");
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
    const auto fail = [&](modbus_t* context, int error) -> OpenFailure {
        if (context != nullptr) modbus_free(context);
        ::close(lockFd);
        return OpenFailure{ReasonForError(error), device, error, std::nullopt};
    };

    modbus_t* context = modbus_new_rtu(device.c_str(), kBaudRate, 'N', 8, 1);
    if (context == nullptr) return fail(nullptr, errno);
    modbus_set_response_timeout(context, 0, kResponseTimeoutUs);
    modbus_set_byte_timeout(context, 0, kByteTimeoutUs);
    if (modbus_connect(context) == -1) return fail(context, errno);
    if (auto failure = SetExclusive(modbus_get_socket(context), device)) {
        modbus_close(context);
        modbus_free(context);
        ::close(lockFd);
        return *failure;
    }
    modbus_flush(context);
    return std::unique_ptr<ModbusMaster>(new ModbusMaster(context, lockFd, device));
}

ModbusMaster::ModbusMaster(modbus_t* context, int lockFd, std::string path)
    : context(context), lockFd(lockFd), path(std::move(path)) {}

ModbusMaster::~ModbusMaster() {
    modbus_close(context);
    modbus_free(context);
    ::close(lockFd);
}

int ModbusMaster::LineDescriptor() const {
    return modbus_get_socket(context);
}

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

std::variant<std::vector<std::uint16_t>, ExchangeError> ModbusMaster::Read(int unit,
                                                                           RegisterKind kind,
                                                                           int first, int count) {
    auto result = ReadOnce(unit, kind, first, count);
    const auto* error = std::get_if<ExchangeError>(&result);
    if (error == nullptr || error->kind != ExchangeFailure::NoAnswer) return Noted(result);
    result = ReadOnce(unit, kind, first, count);
    if (auto* again = std::get_if<ExchangeError>(&result)) again->attempts = 2;
    return Noted(result);
}

std::variant<std::vector<std::uint16_t>, ExchangeError> ModbusMaster::ReadOnce(int unit,
                                                                               RegisterKind kind,
                                                                               int first,
                                                                               int count) {
    AwaitQuietLine();
    modbus_set_slave(context, unit);
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
    const int read = kind == RegisterKind::Holding
                         ? modbus_read_registers(context, first, count, values.data())
                         : modbus_read_input_registers(context, first, count, values.data());
    if (read == count) return values;
    return read == -1 ? ErrorFrom(errno) : Garbled(EMBBADDATA);
}

std::optional<ExchangeError> ModbusMaster::Write(int unit, int reg, std::uint16_t value) {
    return Noted(WriteOnce(unit, reg, value));
}

std::optional<ExchangeError> ModbusMaster::WriteOnce(int unit, int reg, std::uint16_t value) {
    AwaitQuietLine();
    modbus_set_slave(context, unit);
    const std::uint8_t request[6] = {
        static_cast<std::uint8_t>(unit),       kWriteSingleRegister,
        static_cast<std::uint8_t>(reg >> 8),   static_cast<std::uint8_t>(reg & 0xFF),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    if (modbus_send_raw_request(context, request, sizeof request) == -1) return ErrorFrom(errno);
    std::uint8_t reply[MODBUS_RTU_MAX_ADU_LENGTH];
    const int length = modbus_receive_confirmation(context, reply);
    if (length == -1) return ErrorFrom(errno);
    // libmodbus hands over a frame of another unit with a length of 0.
    if (length < 5 || reply[0] != request[0]) return Garbled(EMBBADSLAVE);
    if (reply[1] == (kWriteSingleRegister | kExceptionFlag) && length == 5) {
        ExchangeError e;
        e.kind = ExchangeFailure::Exception;
        e.exceptionCode = reply[2];
        return e;
    }
    if (reply[1] != kWriteSingleRegister || length != 8) return Garbled(EMBBADDATA);
    if (!std::equal(reply + 2, reply + 6, request + 2)) {
        ExchangeError e;
        e.kind = ExchangeFailure::EchoMismatch;
        e.echoedRegister = static_cast<std::uint16_t>(reply[2] << 8 | reply[3]);
        e.echoedValue = static_cast<std::uint16_t>(reply[4] << 8 | reply[5]);
        return e;
    }
    return std::nullopt;
}

// Bytes left over from a broken or padded reply would be taken for the start of the next
// one: wait for the silence that ends a frame, and drop what came before it.
void ModbusMaster::AwaitQuietLine() {
    const int fd = modbus_get_socket(context);
    const auto limit = Clock::now() + kQuietLimit;
    std::uint8_t discard[256];
    pollfd p{fd, POLLIN, 0};
    while (Clock::now() < limit) {
        const int ready = ::poll(&p, 1, static_cast<int>(kQuietGap.count()));
        if (ready == 0) return;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (p.revents & POLLIN) == 0) return;
        if (::read(fd, discard, sizeof discard) <= 0) return;
    }
}

}  // namespace pelmora::ctl
