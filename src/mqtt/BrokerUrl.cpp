/*
 * Splits a broker URL into host, port, topic prefix and TLS flag, and refuses it with a usage
 * failure at the first thing wrong. ParseBrokerUrl settles the scheme, cuts the rest at its first
 * slash, and passes the left part to ReadAuthority and the right part to CheckPrefix. Refusals go
 * through Refuse, which echoes the URL by way of Shown. BrokerName does the reverse and builds a
 * URL from the parts.
 */
#include "mqtt/BrokerUrl.h"

#include <mosquitto.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "master/ExitStatus.h"

namespace pelmora::ctl {
namespace {

constexpr std::string_view kScheme = "mqtt://";
constexpr std::string_view kTlsScheme = "mqtts://";
// The longest topic a broker takes, less room for "/<unit>/reading".
constexpr std::size_t kMaxPrefixBytes = 65535 - 16;

// A URL as it may be echoed: whatever stands before an '@' in its authority (a user, a
// password) is left out.
std::string Shown(std::string_view text) {
    const std::size_t scheme = text.find("://");
    const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = text.find('/', from);
    const std::size_t at = text.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < from) return std::string(text);
    return std::string(text.substr(0, from)) + "…" + std::string(text.substr(at));
}

[[noreturn]] void Refuse(std::string_view text, const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "--mqtt: '" + Shown(text) + "' " + why);
}

bool HasScheme(std::string_view text, std::string_view scheme) {
    return text.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool IsIpv6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

int Port(std::string_view url, std::string_view text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // "1883x". A number too big for an int comes back as an error code, and "-1" parses but fails
    // the range.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 1 ||
        port > 65535) {
        Refuse(url, "has a port that is not a whole number in 1 to 65535");
    }
    return port;
}

// Splits HOST[:PORT] or [IPV6][:PORT].
void ReadAuthority(std::string_view url, std::string_view authority, BrokerUrl& broker) {
    std::string_view rest;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) Refuse(url, "has an IPv6 address without its ']'");
        // For "[::1]:1884" the bracket closes at 4, the host is "::1" and the rest ":1884". Only
        // the characters are checked here, not the form of the address.
        broker.host = authority.substr(1, close - 1);
        if (broker.host.empty() || !std::all_of(broker.host.begin(), broker.host.end(), IsIpv6Char)) {
            Refuse(url, "has an IPv6 address that is not one");
        }
        rest = authority.substr(close + 1);
    } else {
        // An IPv6 address without brackets fails from here on: "::1" leaves an empty host, and
        // "fe80::1" leaves ":1" as its port.
        const std::size_t colon = authority.find(':');
        broker.host = authority.substr(0, colon);
        if (broker.host.empty()) Refuse(url, "names no host");
        if (!std::all_of(broker.host.begin(), broker.host.end(), IsHostChar)) {
            Refuse(url, "has a host name with characters no host name has");
        }
        // The colon stays in the rest, so that "host:" is refused for its empty port and does not
        // quietly get the default.
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    // No port was named: the one the caller put in broker stays.
    if (rest.empty()) return;
    if (!rest.starts_with(':')) Refuse(url, "has something after the host that is not ':PORT'");
    broker.port = Port(url, rest.substr(1));
}

void CheckPrefix(std::string_view url, std::string_view prefix) {
    if (prefix.empty()) Refuse(url, "names no topic prefix after the host");
    if (prefix.size() > kMaxPrefixBytes) Refuse(url, "has a topic prefix too long for a broker");
    if (prefix.starts_with('$')) Refuse(url, "has a topic prefix starting with '$', kept for brokers");
    if (prefix.find_first_of("+#") != std::string_view::npos) {
        Refuse(url, "has '+' or '#' in its topic prefix: those are for subscribers");
    }
    // "lab//bench" would hold a level without a name, and a slash at the end would make one when
    // "/<unit>/reading" is appended.
    if (prefix.starts_with('/') || prefix.ends_with('/') ||
        prefix.find("//") != std::string_view::npos) {
        Refuse(url, "has an empty level in its topic prefix");
    }
    const bool control = std::any_of(prefix.begin(), prefix.end(), [](char c) {
        // Without the cast, the bytes of a UTF-8 character above 0x7F would be negative where char
        // is signed, and would pass for control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (control || mosquitto_validate_utf8(prefix.data(), static_cast<int>(prefix.size())) !=
                       MOSQ_ERR_SUCCESS) {
        Refuse(url, "has a topic prefix that is not printable UTF-8");
    }
}

}  // namespace

BrokerUrl ParseBrokerUrl(std::string_view text, int defaultPort) {
    const bool tls = HasScheme(text, kTlsScheme);
    if (!tls && !HasScheme(text, kScheme)) {
        Refuse(text, "is not mqtt://HOST[:PORT]/TOPIC-PREFIX (or mqtts:// for TLS)");
    }
    const std::string_view afterScheme = text.substr(tls ? kTlsScheme.size() : kScheme.size());
    const std::size_t slash = afterScheme.find('/');
    const std::string_view authority = afterScheme.substr(0, slash);
    // Looks at the authority only; an '@' in the topic prefix is allowed.
    if (authority.find('@') != std::string_view::npos) {
        Refuse(text, "holds a user or password: use --mqtt-user and --mqtt-password-file");
    }
    BrokerUrl broker;
    broker.tls = tls;
    // Set before ReadAuthority, which overwrites it only when the URL names a port.
    broker.port = tls ? kMqttTlsPort : defaultPort;
    ReadAuthority(text, authority, broker);
    // A URL without a slash is checked as an empty prefix and refused, so the line after this
    // never sees npos, whose plus one would wrap to 0 and take the whole text as prefix.
    CheckPrefix(text, slash == std::string_view::npos ? std::string_view()
                                                      : afterScheme.substr(slash + 1));
    broker.prefix = afterScheme.substr(slash + 1);
    return broker;
}

std::string BrokerName(const BrokerUrl& url) {
    // A colon marks an IPv6 address, since a parsed host name cannot hold one. The brackets keep
    // the port apart from it.
    const bool ipv6 = url.host.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + url.host + "]" : url.host;
    return std::string(url.tls ? kTlsScheme : kScheme) + host + ":" + std::to_string(url.port) +
           "/" + url.prefix;
}

}  // namespace pelmora::ctl
