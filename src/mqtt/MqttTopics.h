#pragma once

// The topics a watch publishes under its prefix, and the words of its link states.

#include <string>
#include <string_view>

namespace pelmora::ctl {

// online: the unit answered its last poll; silent: it did not; offline: nobody polls it.
enum class UnitStatus { Online, Silent, Offline };

constexpr std::string_view StatusWord(UnitStatus status) {
    switch (status) {
        case UnitStatus::Online:
            return "online";
        case UnitStatus::Silent:
            return "silent";
        case UnitStatus::Offline:
            break;
    }
    return "offline";
}

// The program's own state: "online" while it is connected, "offline" as its last will.
inline std::string ProgramStatusTopic(const std::string& prefix) {
    return prefix + "/status";
}

inline std::string UnitStatusTopic(const std::string& prefix, int unit) {
    return prefix + "/" + std::to_string(unit) + "/status";
}

inline std::string UnitReadingTopic(const std::string& prefix, int unit) {
    return prefix + "/" + std::to_string(unit) + "/reading";
}

// What a dashboard may set on a unit, each on a command topic of its own.
enum class UnitControl { Input, Mode, SetValue };

inline std::string UnitCommandTopic(const std::string& prefix, int unit, UnitControl control) {
    const char* what = control == UnitControl::Input  ? "input"
                       : control == UnitControl::Mode ? "mode"
                                                      : "set_value";
    return prefix + "/" + std::to_string(unit) + "/" + what + "/set";
}

// Why a command from the broker was not carried out, one message each.
inline std::string UnitErrorTopic(const std::string& prefix, int unit) {
    return prefix + "/" + std::to_string(unit) + "/error";
}

}  // namespace pelmora::ctl
