/*
 * Turns an address text into a numeric host and a port, and back into text. Parsing yields nullopt
 * for a host that is a name, so no name lookup is involved.
 */
#include "scpi/ListenAddress.h"

#include <arpa/inet.h>

#include <charconv>

namespace pelmora::ctl {

namespace {

// inet_pton returns 1 only for a valid address of the family asked for. The bytes it writes are
// dropped; the buffer has the IPv6 size, the larger of the two.
bool IsNumericHost(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
    // The last colon is the one before the port: "[::1]:5025" splits into "[::1]" and "5025".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets to tell it from the port
    }
    ListenAddress address{std::string(host), 0};
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so the check of end refuses
    // "5025x". The range is checked while the value is still unsigned; after the cast 65536 would
    // be port 0.
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) {
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(value);
    if (!IsNumericHost(address.host)) return std::nullopt;
    return address;
}

std::string ListenText(const ListenAddress& address) {
    const bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace pelmora::ctl
