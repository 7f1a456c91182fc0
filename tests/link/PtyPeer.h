#pragma once

// The far end of a pseudo-terminal: the test plays the load on the master side while the
// link opens the slave device by its path.

#include <QString>
#include <cstdint>
#include <vector>

namespace pelmora::test {

class PtyPeer {
  public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    QString DevicePath() const { return devicePath_; }
    int DeviceFd() const { return slave_; }  // the test's own descriptor of the device

    void Write(const std::vector<std::uint8_t>& bytes);
    // What arrives within timeoutMs, stopping early once atMost bytes are in.
    std::vector<std::uint8_t> Read(std::size_t atMost, int timeoutMs);
    // Hangs the line up, as pulling a USB adapter does.
    void Hangup();

  private:
    int master_ = -1;
    int slave_ = -1;
    QString devicePath_;
};

}  // namespace pelmora::test
