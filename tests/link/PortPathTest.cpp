/*
 * Checks which device a port number leads to, using real links in a temporary config home. A link
 * named after the port wins; without one, port n falls back to /dev/ttyUSB(n-1). The same cases
 * compare DevicePathForPort with the fuller answer of TargetOfPort, and a second test covers where
 * the links are looked for.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ConfigHome.h"
#include "link/PortPath.h"

namespace pelmora::test {
namespace {

// The device a port opens, and what the port list tells of it: the link, where it leads and
// whether that is there.
TEST(PortPathTest, LinkInThePortsDirectoryElseTtyUsb) {
    ConfigHome home;
    const QString device = home.Path() + QStringLiteral("/device");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    home.MapPort(3, device);
    // The target is not created, so this link dangles.
    home.MapPort(12, home.Path() + QStringLiteral("/unplugged"));

    const QString ports = home.Path() + QStringLiteral("/pelmora/ports");
    EXPECT_EQ(PortsDirectory(), ports);
    struct Case {
        int port;
        QString device;
        QString link;
        QString target;
        bool exists;
    };
    // Port 3 resolves to the file behind its link, while port 12 keeps the link's own path because
    // its target is absent. Port 20 has no link and becomes ttyUSB19; whether that exists depends
    // on the machine, so the expectation asks the file system.
    const Case cases[] = {
        {3, device, ports + "/COM3", device, true},
        {12, ports + "/COM12", ports + "/COM12", home.Path() + QStringLiteral("/unplugged"), false},
        {1, QStringLiteral("/dev/ttyUSB0"), QString(), QStringLiteral("/dev/ttyUSB0"),
         QFile::exists("/dev/ttyUSB0")},
        {20, QStringLiteral("/dev/ttyUSB19"), QString(), QStringLiteral("/dev/ttyUSB19"),
         QFile::exists("/dev/ttyUSB19")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.port), c.device) << c.port;
        const PortTarget target = TargetOfPort(c.port);
        EXPECT_EQ(target.link, c.link) << c.port;
        EXPECT_EQ(target.device, c.target) << c.port;
        EXPECT_EQ(target.exists, c.exists) << c.port;
    }
}

TEST(PortPathTest, WithoutXdgConfigHomeTheDirectoryIsUnderHome) {
    ConfigHome home;  // restores XDG_CONFIG_HOME afterwards
    // Empty and relative values both count as no setting.
    for (const char* unusable : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(PortsDirectory(), QDir::homePath() + QStringLiteral("/.config/pelmora/ports"))
            << unusable;
    }
}

}  // namespace
}  // namespace pelmora::test
