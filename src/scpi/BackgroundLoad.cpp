/*
 * Carries out each exchange with the wrapped load on a fresh thread while the caller's thread
 * keeps calling the whileWaiting hook. ReadBlock, ReadHolding and Write pass through InBackground,
 * which hands the hook an eventfd to poll, joins the thread and then returns its result or
 * rethrows its exception. With no hook set, the exchange runs directly on the caller's thread.
 */
#include "scpi/BackgroundLoad.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

// An eventfd the exchange's thread signals once its result is in.
class DoneSignal {
  public:
    DoneSignal() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (fd < 0) throw CtlFailure(ExitStatus::OutputFailed, std::string("eventfd: ") + std::strerror(errno));
    }
    ~DoneSignal() { ::close(fd); }
    DoneSignal(const DoneSignal&) = delete;
    DoneSignal& operator=(const DoneSignal&) = delete;

    void Raise() const {
        const std::uint64_t one = 1;
        // An eventfd counter cannot overflow from one write; the read side only looks.
        while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    bool Raised() const {
        std::uint64_t count = 0;
        // The descriptor does not block: while the counter is 0 the read fails and this is false.
        // A read that succeeds sets the counter back to 0.
        return ::read(fd, &count, sizeof count) == sizeof count;
    }
    int Descriptor() const { return fd; }

  private:
    int fd;
};

}  // namespace

template <typename Result>
Result BackgroundLoad::InBackground(std::function<Result()> exchange) {
    if (!whileWaiting) {
        Result result = exchange();
        linkDown = load.LinkDown();
        return result;
    }
    DoneSignal done;
    std::optional<Result> result;
    bool down = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            result.emplace(exchange());
            // Kept in a local, as the caller's thread may ask LinkDown() meanwhile; linkDown
            // itself is set only after the join.
            down = load.LinkDown();
        } catch (...) {
            failure = std::current_exception();
        }
        // Outside the try, so that an exchange that threw ends the waiting too.
        done.Raise();
    });
    bool finished = false;
    try {
        while (!finished) {
            whileWaiting(done.Descriptor());
            finished = done.Raised();
        }
    } catch (...) {
        // The worker uses the locals above by reference, and destroying a thread not yet joined
        // calls std::terminate, so the hook's exception waits for the exchange to end.
        worker.join();
        throw;
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
    linkDown = down;
    return std::move(*result);
}

std::variant<RegisterBlock, std::string> BackgroundLoad::ReadBlock(RegisterKind kind) {
    return InBackground<std::variant<RegisterBlock, std::string>>([&] { return load.ReadBlock(kind); });
}

std::variant<std::uint16_t, std::string> BackgroundLoad::ReadHolding(std::uint8_t reg) {
    return InBackground<std::variant<std::uint16_t, std::string>>([&] { return load.ReadHolding(reg); });
}

std::optional<std::string> BackgroundLoad::Write(const RegisterWrite& write) {
    return InBackground<std::optional<std::string>>([&] { return load.Write(write); });
}

}  // namespace pelmora::ctl
