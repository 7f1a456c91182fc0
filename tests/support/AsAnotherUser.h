#pragma once

// Root passes every permission check on files, so a test of what an ordinary user meets asks
// the file system as nobody while this lives. The file-system identity is the calling
// thread's alone: run the code under test on that thread.

#include <sys/fsuid.h>
#include <sys/types.h>
#include <unistd.h>

namespace pelmora::test {

class AsAnotherUser {
  public:
    AsAnotherUser() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_) ::setfsuid(kNobody);
    }
    ~AsAnotherUser() {
        if (wasRoot_) ::setfsuid(0);
    }
    AsAnotherUser(const AsAnotherUser&) = delete;
    AsAnotherUser& operator=(const AsAnotherUser&) = delete;

  private:
    static constexpr uid_t kNobody = 65534;
    bool wasRoot_;
};

}  // namespace pelmora::test
