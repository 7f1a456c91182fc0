/*
 * Checks the MQTT options together and turns them into settings, or into nothing when no broker
 * URL is given. The URL is settled first because the other options depend on it, then user,
 * password, CA file and queue limit. The first option that cannot be used ends the work with a
 * MqttUsageError naming it, so a caller never sees settings half filled.
 */
#include "ctl/mqtt/MqttSettings.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ctl/mqtt/MqttUsageError.h"

namespace pelmora::ctl {
namespace {

// Opened, or a MqttUsageError that says why not.
std::ifstream OpenForReading(const char* option, const std::string& path) {
    std::error_code ec;
    // Asked separately because on some systems a directory opens without error and fails only when
    // read. With ec the query itself does not throw.
    if (std::filesystem::is_directory(path, ec)) {
        throw MqttUsageError(std::string(option) + ": '" + path + "' is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw MqttUsageError(std::string(option) + ": cannot read '" + path +
                             "': " + std::strerror(errno));
    }
    return file;
}

// The first line of the file, without its line end: the way password files are written.
std::string PasswordFromFile(const std::string& path) {
    std::ifstream file = OpenForReading("--mqtt-password-file", path);
    std::string line;
    std::getline(file, line);
    // The file is opened in binary, so a CRLF line end leaves its '\r' here: "abc\r\n" gives
    // "abc". An empty file gives an empty password.
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

std::size_t QueueLimit(const std::string& text) {
    std::size_t limit = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
    // The number must fill the whole text, so "10k" is refused, as is 0.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || limit < 1 ||
        limit > kMaxMqttQueue) {
        throw MqttUsageError("--mqtt-queue: '" + text + "' is not a whole number in 1 to " +
                             std::to_string(kMaxMqttQueue));
    }
    return limit;
}

// Refused rather than ignored, so a forgotten URL is noticed. With several given, the first in
// table order is named.
void RefuseWithoutUrl(const MqttOptionValues& values) {
    const std::pair<const char*, bool> options[] = {
        {"--mqtt-user", values.user.has_value()},
        {"--mqtt-password-file", values.passwordFile.has_value()},
        {"--mqtt-tls", values.caFile.has_value()},
        {"--mqtt-queue", values.queue.has_value()},
    };
    for (const auto& [name, given] : options) {
        if (given) throw MqttUsageError(std::string(name) + " needs --mqtt URL");
    }
}

}  // namespace

std::optional<MqttSettings> ResolveMqttSettings(const MqttOptionValues& values,
                                                const char* passwordVariable) {
    if (!values.url) {
        RefuseWithoutUrl(values);
        return std::nullopt;
    }
    MqttSettings settings;
    // A CA file means TLS, which changes the port passed along with the URL.
    settings.broker = ParseBrokerUrl(*values.url, values.caFile ? kMqttTlsPort : kMqttPort);
    if (values.user) {
        if (values.user->empty()) throw MqttUsageError("--mqtt-user: the user name is empty");
        settings.user = values.user;
    }
    if (values.passwordFile) {
        // MQTT carries a password only together with a user name.
        if (!values.user) throw MqttUsageError("--mqtt-password-file needs --mqtt-user");
        settings.password = PasswordFromFile(*values.passwordFile);
    } else if (values.user && passwordVariable != nullptr) {
        // The password file wins over the variable. Without a user name the variable is passed
        // over silently, unlike the file, since it may be set for other runs.
        settings.password = std::string(passwordVariable);
    }
    if (values.caFile) {
        // Opened only to find an unreadable file now; the stream closes at once and the settings
        // keep the path.
        OpenForReading("--mqtt-tls", *values.caFile);
        settings.caFile = values.caFile;
    }
    if (values.queue) settings.queueLimit = QueueLimit(*values.queue);
    return settings;
}

}  // namespace pelmora::ctl
