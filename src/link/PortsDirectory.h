#pragma once

// Where the links COM<n> live: one rule for every program that makes or reads them.

#include <filesystem>
#include <optional>

namespace pelmora {

// What the rule reads; a null pointer is a variable that is not set.
struct HomeSettings {
    const char* configHome = nullptr;   // $XDG_CONFIG_HOME
    const char* home = nullptr;         // $HOME
    const char* accountHome = nullptr;  // the home directory of the user's account
};

// $XDG_CONFIG_HOME/pelmora/ports when that is an absolute path; a relative one is ignored, as
// the XDG rules say. Else .config/pelmora/ports in the home: $HOME when it is absolute, else
// the account's. Nothing when no absolute path is found.
std::optional<std::filesystem::path> PortsDirectoryFrom(const HomeSettings& settings);

// The same rule on this process's environment and account.
std::optional<std::filesystem::path> PortsDirectoryOfThisUser();

}  // namespace pelmora
