/*
 * Turns the MQTT options as typed into one checked settings object, or into nothing when no broker
 * URL was given. ResolveMqttSettings drives the rest: without a URL it only makes sure that no
 * other MQTT option was given; with one it parses the address, then settles user, password, CA
 * file and queue limit in turn. Faults found here leave through Fail as usage failures.
 */
#include "mqtt/MqttSettings.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "master/ExitStatus.h"

namespace pelmora::ctl {
namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw CtlFailure(ExitStatus::Usage, message);
}

// Opened, or a usage failure that says why not.
std::ifstream OpenForReading(const char* option, const std::string& path) {
    std::error_code ec;
    // On POSIX systems a directory can be opened for reading and fails only at the first read, so
    // it is tested for by itself. With ec passed, a path that cannot be examined counts as no
    // directory and is left to the open below to report.
    if (std::filesystem::is_directory(path, ec)) {
        Fail(std::string(option) + ": '" + path + "' is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Fail(std::string(option) + ": cannot read '" + path + "': " + std::strerror(errno));
    }
    return file;
}

// No password file is this large: a file given by mistake is refused before it is read whole.
constexpr std::size_t kPasswordFileLimit = 64 * 1024;

// The first line of the file, without its line end: the way password files are written.
std::string PasswordFromFile(const std::string& path) {
    std::ifstream file = OpenForReading("--mqtt-password-file", path);
    // One byte more than the limit is asked for: a file of exactly 65536 bytes passes, while a
    // count of 65537 proves it too large without reading the rest.
    std::string text(kPasswordFileLimit + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kPasswordFileLimit) {
        Fail("--mqtt-password-file: '" + path + "' is larger than 64 KiB: not a password file");
    }
    // Without a newline find gives npos and substr takes the whole text.
    std::string line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

void RefuseWithoutUrl(const MqttOptionValues& values) {
    const std::pair<const char*, bool> options[] = {
        {"--mqtt-user", values.user.has_value()},
        {"--mqtt-password-file", values.passwordFile.has_value()},
        {"--mqtt-tls", values.caFile.has_value()},
        {"--mqtt-queue", values.queue.has_value()},
    };
    for (const auto& [name, given] : options) {
        if (given) Fail(std::string(name) + " needs --mqtt URL");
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
    settings.broker = ParseBrokerUrl(*values.url, values.caFile ? kMqttTlsPort : kMqttPort);
    if (values.user) {
        if (values.user->empty()) Fail("--mqtt-user: the user name is empty");
        settings.user = values.user;
    }
    if (values.passwordFile) {
        // MQTT carries a password only together with a user name.
        if (!values.user) Fail("--mqtt-password-file needs --mqtt-user");
        settings.password = PasswordFromFile(*values.passwordFile);
    } else if (values.user && passwordVariable != nullptr) {
        // An unset variable arrives as null, from which no std::string may be built; the password
        // then stays absent. A variable set to nothing gives an empty password, which is not the
        // same as none.
        settings.password = std::string(passwordVariable);
    }
    if (values.caFile) {
        // Opened only to fail now if it cannot be read; the stream closes at once and just the
        // path is kept.
        OpenForReading("--mqtt-tls", *values.caFile);
        settings.caFile = values.caFile;
        settings.broker.tls = true;
    }
    if (values.queue) settings.queueLimit = *values.queue;
    return settings;
}

}  // namespace pelmora::ctl
