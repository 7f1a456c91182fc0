#pragma once

// A LoadAccess whose exchanges run on a thread of their own while the caller goes on with
// what needs no exchange: a silent load holds up the line that asked it, not the clients
// whose questions the instrument answers by itself.

#include <functional>

#include "scpi/LoadAccess.h"

namespace pelmora::ctl {

class BackgroundLoad : public LoadAccess {
  public:
    explicit BackgroundLoad(LoadAccess& load) : load(load), linkDown(load.LinkDown()) {}

    // Called, on the caller's thread, until the exchange is done; done is a descriptor that
    // turns readable then, for the caller's poll().
    void WhileWaiting(std::function<void(int done)> work) { whileWaiting = std::move(work); }

    int Unit() const override { return load.Unit(); }
    std::variant<RegisterBlock, std::string> ReadBlock(RegisterKind kind) override;
    std::variant<std::uint16_t, std::string> ReadHolding(std::uint8_t reg) override;
    std::optional<std::string> Write(const RegisterWrite& write) override;
    // As the last exchange left it: the load is not asked while an exchange is on the wire.
    bool LinkDown() const override { return linkDown; }

  private:
    template <typename Result>
    Result InBackground(std::function<Result()> exchange);

    LoadAccess& load;
    bool linkDown;
    std::function<void(int)> whileWaiting;
};

}  // namespace pelmora::ctl
