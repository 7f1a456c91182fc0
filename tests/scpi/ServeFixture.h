#pragma once

// serve against the virtual load, on a port the system chose, and clients to talk to it.

#include <memory>

#include "CtlFixture.h"
#include "ScpiClient.h"

namespace pelmora::ctl::test {

class ServeFixture : public CtlFixture {
  protected:
    // Call through ASSERT_NO_FATAL_FAILURE; the load first.
    void StartServe(std::vector<std::string> extra = {});
    // SIGTERM, then its exit status.
    std::optional<int> StopServe();

    std::unique_ptr<ScpiClient> Connect() const { return std::make_unique<ScpiClient>(port); }
    // The holding register as the load's trace last saw it written, or nullopt.
    std::optional<std::uint16_t> LastWritten(std::uint8_t reg) const;

    std::unique_ptr<ChildProcess> serve;
    std::uint16_t port = 0;
};

}  // namespace pelmora::ctl::test
