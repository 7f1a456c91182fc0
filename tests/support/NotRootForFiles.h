#pragma once

// As another user, for the file system only, while it lives: a file's or directory's mode
// holds also when the tests run as root, who reads and writes whatever the mode says.

#include <sys/fsuid.h>
#include <unistd.h>

namespace pelmora::test {

class NotRootForFiles {
  public:
    NotRootForFiles() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_) ::setfsuid(kNobody);
    }
    ~NotRootForFiles() {
        if (wasRoot_) ::setfsuid(0);
    }
    NotRootForFiles(const NotRootForFiles&) = delete;
    NotRootForFiles& operator=(const NotRootForFiles&) = delete;

  private:
    static constexpr uid_t kNobody = 65534;
    bool wasRoot_;
};

}  // namespace pelmora::test
