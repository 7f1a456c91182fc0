/*
 * Turns the optional archive argument into an ArchiveLocation: a postgres URL becomes a libpq
 * option string, other text without "://" is taken as an SQLite path, and no argument gives a
 * default path under the user's data directory. Nothing is opened or created here. A refused
 * argument throws a CtlFailure with the Usage status.
 */
#include "archive/ArchiveLocation.h"

#include <QUrl>
#include <QUrlQuery>
#include <cstdlib>

#include "master/ExitStatus.h"

namespace pelmora::ctl {

namespace {

bool IsPostgresUrl(const std::string& text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

constexpr const char* kNoPassword =
    "a password does not belong in the URL: give it in a passfile (PGPASSFILE) or a service "
    "file";

[[noreturn]] void Refuse(const std::string& why) {
    throw CtlFailure(ExitStatus::Usage, "--archive: " + why);
}

// A libpq keyword's value, quoted as its connection strings want.
std::string Quoted(const QString& value) {
    // Quotes and backslashes get a backslash, so a value with spaces or quotes stays one value:
    // it's becomes 'it\'s'.
    std::string text = "'";
    for (const char c : value.toStdString()) {
        if (c == '\'' || c == '\\') text += '\\';
        text += c;
    }
    return text + "'";
}

ArchiveLocation PostgresLocation(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid()) Refuse("not a postgresql:// URL");
    if (!url.password().isEmpty()) {
        Refuse(kNoPassword);
    }
    ArchiveLocation location;
    location.engine = ArchiveEngine::Postgres;
    std::string options;
    const auto add = [&](const char* key, const QString& value) {
        if (value.isEmpty()) return;
        if (!options.empty()) options += ' ';
        options += key;
        options += '=';
        options += Quoted(value);
    };
    add("host", url.host());
    if (url.port() != -1) add("port", QString::number(url.port()));
    // The path starts with a slash that is not part of the database name.
    add("dbname", url.path().mid(1));
    add("user", url.userName());
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == "password") Refuse(kNoPassword);
        const std::string k = key.toStdString();
        if (k != "host" && k != "port" && k != "dbname" && k != "user" && k != "service" &&
            k != "passfile" && k != "sslmode" && k != "connect_timeout" &&
            k != "application_name") {
            Refuse("unknown URL parameter '" + k + "'");
        }
        add(k.c_str(), value);
    }
    location.connectOptions = options;
    // Failure messages of the connection show this text.
    location.shown = text;
    return location;
}

}  // namespace

std::string DefaultArchivePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative or empty XDG_DATA_HOME counts as unset.
    if (data != nullptr && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return base + "/pelmora/archive.sqlite";
}

ArchiveLocation ArchiveLocationOf(const std::optional<std::string>& given) {
    // Must come before the "://" test, which would refuse these URLs too.
    if (given && IsPostgresUrl(*given)) return PostgresLocation(*given);
    if (given && given->find("://") != std::string::npos) {
        Refuse("an archive is a file or a postgresql:// URL");
    }
    if (given && given->empty()) Refuse("an empty name");
    const std::string path = given.value_or(DefaultArchivePath());
    return {.engine = ArchiveEngine::Sqlite, .path = path, .connectOptions = {}, .shown = path};
}

}  // namespace pelmora::ctl
