/*
 * Checks the choice of the ports directory from plain values, without touching the environment.
 * The settings are tried in order, and the first absolute path wins: the config home is used
 * directly, while either home gets .config added.
 */
#include <gtest/gtest.h>

#include "link/PortsDirectory.h"

namespace pelmora::test {
namespace {

TEST(PortsDirectoryTest, AnAbsoluteConfigHomeElseAnAbsoluteHome) {
    // With "x", "home/a" and "/home/b" the first two are relative, so the third gives
    // /home/b/.config/pelmora/ports. When none is absolute the result is nullopt, not a path
    // relative to the working directory.
    const struct {
        const char* name;
        HomeSettings settings;
        std::optional<std::filesystem::path> directory;
    } cases[] = {
        {"config home", {"/cfg", "/home/a", "/home/b"}, "/cfg/pelmora/ports"},
        {"config home unset", {nullptr, "/home/a", "/home/b"}, "/home/a/.config/pelmora/ports"},
        {"config home empty", {"", "/home/a", nullptr}, "/home/a/.config/pelmora/ports"},
        {"config home relative", {"cfg", "/home/a", nullptr}, "/home/a/.config/pelmora/ports"},
        {"config home dot-relative",
         {"./cfg", "/home/a", nullptr},
         "/home/a/.config/pelmora/ports"},
        {"home unset", {nullptr, nullptr, "/home/b"}, "/home/b/.config/pelmora/ports"},
        {"home relative", {"x", "home/a", "/home/b"}, "/home/b/.config/pelmora/ports"},
        {"home empty", {nullptr, "", "/home/b"}, "/home/b/.config/pelmora/ports"},
        {"nothing absolute", {"cfg", "home", "acct"}, std::nullopt},
        {"nothing at all", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortsDirectoryFrom(c.settings), c.directory) << c.name;
    }
}

}  // namespace
}  // namespace pelmora::test
