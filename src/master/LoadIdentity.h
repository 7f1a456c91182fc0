#pragma once

// How the load names itself to instruments' clients and dashboards.

#include <string_view>

namespace pelmora::ctl {

inline constexpr std::string_view kMakerName = "Pelmora";
inline constexpr std::string_view kModelName = "DC load 60V 50A";

}  // namespace pelmora::ctl
