/*
 * Opens a pseudo-terminal pair and moves bytes through its master side with plain system calls.
 * The slave descriptor stays open until destruction, so it outlives a Hangup, after which Write
 * throws and Read returns nothing.
 */
#include "PtyPeer.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace pelmora::test {

PtyPeer::PtyPeer() {
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    devicePath_ = QString::fromLocal8Bit(::ttyname(slave_));
}

PtyPeer::~PtyPeer() {
    Hangup();
    ::close(slave_);
}

void PtyPeer::Write(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One write may take only part of the data, so the next continues at done.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> PtyPeer::Read(std::size_t atMost, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < atMost) {
        // Recomputed on each pass, so timeoutMs bounds the whole call and not each chunk.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{master_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) {
            break;
        }
        std::uint8_t chunk[256];
        // The cap leaves bytes beyond atMost in the terminal for the next Read.
        const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, atMost - bytes.size()));
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

void PtyPeer::Hangup() {
    if (master_ >= 0) {
        ::close(master_);
        // Marks the master as closed, so the destructor's Hangup does not close the descriptor
        // number a second time.
        master_ = -1;
    }
}

}  // namespace pelmora::test
