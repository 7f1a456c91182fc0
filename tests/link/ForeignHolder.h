#pragma once

// Another program holding a serial device: a child process that opens it, sets its own line
// (115200, 7E1, canonical, echo), TIOCEXCL and flock, and judges afterwards whether any of
// that was changed behind its back. It dies with the test.

#include <sys/types.h>

#include <QString>
#include <string>

namespace pelmora::test {

class ForeignHolder {
  public:
    explicit ForeignHolder(const QString& device);
    ~ForeignHolder();
    ForeignHolder(const ForeignHolder&) = delete;
    ForeignHolder& operator=(const ForeignHolder&) = delete;

    pid_t Pid() const { return pid_; }
    // Fails the test when the holder has not taken the device within a few seconds.
    void WaitUntilHolding();
    // "unchanged", "line changed", "exclusivity cleared", or why the holder could not judge.
    std::string Verdict();

  private:
    pid_t pid_ = -1;
    int toHolder_ = -1;
    int fromHolder_ = -1;
};

}  // namespace pelmora::test
