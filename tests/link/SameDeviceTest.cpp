// Where a lost device is looked for again: a link followed to where it points now and never
// a fallback, a plain path as it was, and a USB adapter by what it is, whatever ttyUSB number
// it comes back under. The system's places are a tree of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "link/SameDevice.h"

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// Each test hands OriginOf and WhereNow a throwaway tree in place of the system's /dev and /sys,
// so plugging and unplugging are only files and links made and removed there.
class SameDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's tree.
        root = fs::temp_directory_path() / ("same-device-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        places = {root / "dev/serial/by-id", root / "sys/class/tty", root / "dev"};
        // Creating by-id also creates dev above it, which Node needs because it makes no directory
        // itself.
        fs::create_directories(places.byId);
        fs::create_directories(places.sysClassTty);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Node(const std::string& name) {
        std::ofstream(places.dev / name).put('\0');
        // The canonical form needs the file to exist, and it keeps comparisons valid where the
        // temporary directory is itself reached through a link.
        return fs::canonical(places.dev / name).string();
    }
    static void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // An adapter's interface 0 as the kernel shows it, under the USB port path given.
    std::string Plug(const std::string& tty, const std::string& port, const std::string& serial,
                     bool byId = true) {
        const fs::path usb = root / "sys/devices/usb1" / port;
        Write(usb / "idVendor", "0403");
        Write(usb / "idProduct", "6001");
        // An empty serial leaves no serial file at all, rather than an empty one.
        if (!serial.empty()) Write(usb / "serial", serial);
        const fs::path interface = usb / (port + ":1.0") / tty;
        fs::create_directories(interface);
        fs::create_directories(places.sysClassTty / tty);
        // The device link names the interface directory, not the tty below it: for ttyUSB0 on port
        // 1-1 it leads to usb1/1-1/1-1:1.0, whose parent holds idVendor, idProduct and serial.
        fs::create_directory_symlink(interface.parent_path(), places.sysClassTty / tty / "device");
        if (byId) {
            // This link dangles until Node creates its target below.
            fs::create_symlink(places.dev / tty, places.byId / ("usb-FTDI_" + serial + "-if00-port0"));
        }
        return Node(tty);
    }
    // Takes down the whole usb1 tree, whichever adapter is named, so call it before plugging in
    // the next one. Removing a by-id link that was never made does no harm.
    void Unplug(const std::string& tty, const std::string& serial) {
        fs::remove_all(places.sysClassTty / tty);
        fs::remove(places.dev / tty);
        fs::remove(places.byId / ("usb-FTDI_" + serial + "-if00-port0"));
        fs::remove_all(root / "sys/devices/usb1");
    }

    fs::path root;
    DevicePlaces places;
};

TEST_F(SameDeviceTest, ALinkIsFollowedToWhereItPointsNowAndAMissingLinkIsNowhere) {
    const std::string first = Node("pts-1");
    const std::string second = Node("pts-2");
    const fs::path link = root / "COM4";
    fs::create_symlink(first, link);
    const DeviceOrigin origin = OriginOf(link.string(), places);
    EXPECT_TRUE(origin.viaLink);
    EXPECT_EQ(origin.opened, first);
    EXPECT_FALSE(origin.adapter);
    EXPECT_EQ(WhereNow(origin, places), first);

    fs::remove(link);
    fs::create_symlink(second, link);
    EXPECT_EQ(WhereNow(origin, places), second);
    // Gone: not /dev/ttyUSB3 nor anything else the port's fallback would name.
    fs::remove(link);
    EXPECT_EQ(WhereNow(origin, places), std::nullopt);
}

TEST_F(SameDeviceTest, APlainPathStaysThePathItWas) {
    const std::string node = Node("ttyS0");
    const DeviceOrigin origin = OriginOf(node, places);
    EXPECT_FALSE(origin.viaLink);
    fs::remove(node);
    EXPECT_EQ(WhereNow(origin, places), node) << "looked for where it was, and nowhere else";
}

TEST_F(SameDeviceTest, AnAdapterIsFoundUnderItsNewNameByItsByIdNameOrItsSerial) {
    for (const bool byId : {true, false}) {
        SCOPED_TRACE(byId ? "with udev's by-id name" : "by the serial in sysfs alone");
        const std::string first = Plug("ttyUSB0", "1-1", "A10K3B", byId);
        const DeviceOrigin origin = OriginOf(first, places);
        ASSERT_TRUE(origin.adapter);
        // The by-id name is recorded exactly when Plug made such a link; the second pass leaves
        // only sysfs to go by.
        EXPECT_EQ(origin.adapter->byId.empty(), !byId);
        EXPECT_EQ(WhereNow(origin, places), first);

        // It re-enumerates as ttyUSB1; another adapter takes ttyUSB0.
        Unplug("ttyUSB0", "A10K3B");
        EXPECT_EQ(WhereNow(origin, places), std::nullopt);
        const std::string back = Plug("ttyUSB1", "1-2", "A10K3B", byId);
        // The other adapter takes both the old name and the old port 1-1, with the same vendor and
        // product, so only the serial or the by-id name built from it tells the two apart.
        Plug("ttyUSB0", "1-1", "FT99ZZ", byId);
        EXPECT_EQ(WhereNow(origin, places), back);
        // The next pass plugs in ttyUSB0 again, and creating a link that already exists would
        // throw.
        fs::remove_all(root / "dev");
        fs::remove_all(root / "sys");
        fs::create_directories(places.byId);
        fs::create_directories(places.sysClassTty);
    }
}

TEST_F(SameDeviceTest, AnAdapterWithoutASerialIsKnownByItsUsbPort) {
    const std::string first = Plug("ttyUSB0", "1-1.4", "", false);
    const DeviceOrigin origin = OriginOf(first, places);
    ASSERT_TRUE(origin.adapter);
    Unplug("ttyUSB0", "");
    // Same tty name, vendor and product as before; only the port differs, 1-1.3 against 1-1.4, and
    // that alone must rule it out.
    const std::string elsewhere = Plug("ttyUSB0", "1-1.3", "", false);
    EXPECT_EQ(WhereNow(origin, places), std::nullopt) << elsewhere << " is in another port";
    Unplug("ttyUSB0", "");
    const std::string back = Plug("ttyUSB1", "1-1.4", "", false);
    EXPECT_EQ(WhereNow(origin, places), back);
}

}  // namespace
}  // namespace pelmora
