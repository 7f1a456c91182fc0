#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ConfigHome.h"
#include "link/PortPath.h"

namespace pelmora::test {
namespace {

TEST(PortPathTest, LinkInThePortsDirectoryElseTtyUsb) {
    ConfigHome home;
    const QString device = home.Path() + QStringLiteral("/device");
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    home.MapPort(3, device);
    home.MapPort(12, home.Path() + QStringLiteral("/unplugged"));

    EXPECT_EQ(PortsDirectory(), home.Path() + QStringLiteral("/pelmora/ports"));
    struct Case {
        int port;
        QString device;
    };
    const Case cases[] = {
        {3, device},
        {12, home.Path() + QStringLiteral("/pelmora/ports/COM12")},
        {1, QStringLiteral("/dev/ttyUSB0")},
        {20, QStringLiteral("/dev/ttyUSB19")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.port), c.device) << c.port;
    }
}

TEST(PortPathTest, WithoutXdgConfigHomeTheDirectoryIsUnderHome) {
    ConfigHome home;  // restores XDG_CONFIG_HOME afterwards
    for (const char* unusable : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(PortsDirectory(), QDir::homePath() + QStringLiteral("/.config/pelmora/ports"))
            << unusable;
    }
}

}  // namespace
}  // namespace pelmora::test
