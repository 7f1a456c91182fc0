#pragma once

// One link on port kPort, which the test's own pseudo-terminal stands behind, recording every
// byte it delivers.

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "Blocked.h"
#include "ConfigHome.h"
#include "CoreApp.h"
#include "PtyPeer.h"
#include "link/SerialLink.h"

namespace pelmora::test {

struct CoreAppFirst {
    CoreAppFirst() { EnsureCoreApplication(); }
};

class LinkFixture : public testing::Test {
  protected:
    static constexpr int kPort = 3;

    LinkFixture() {
        home.MapPort(kPort, peer.DevicePath());
        link.SetPortNumber(kPort);
        link.SetBaudRate(9600);
        QObject::connect(&link, &SerialLink::ByteReceived,
                         [this](int b) { received.push_back(b); });
    }

    bool WaitForBytes(std::size_t count, int timeoutMs = 3000) {
        return QTest::qWaitFor([&] { return received.size() >= count; }, timeoutMs);
    }

    // Until the worker holds count bytes for delivery, handling no event meanwhile, as a
    // handler that blocks the UI thread would.
    bool WaitQueued(std::size_t count, int timeoutMs = 3000) {
        return WaitBlocked([&] { return link.UndeliveredBytes() >= count; }, timeoutMs);
    }

    static std::vector<int> AsInts(const std::vector<std::uint8_t>& bytes) {
        return {bytes.begin(), bytes.end()};
    }

    CoreAppFirst app;
    ConfigHome home;
    PtyPeer peer;
    SerialLink link;
    std::vector<int> received;
};

}  // namespace pelmora::test
