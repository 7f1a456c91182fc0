#pragma once

// Where serve listens: "127.0.0.1:5025", "0.0.0.0:5025", "[::1]:5025"; port 0 lets the
// system choose a free one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::ctl {

struct ListenAddress {
    std::string host;  // numeric, IPv4 or IPv6, without brackets
    std::uint16_t port = 0;
};

inline constexpr std::uint16_t kScpiRawPort = 5025;

std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// "[::1]:5025" for IPv6, "127.0.0.1:5025" otherwise.
std::string ListenText(const ListenAddress& address);

}  // namespace pelmora::ctl
