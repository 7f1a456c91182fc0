/*
 * Checks how ResolveMqttSettings() turns command line options and the value of a password variable
 * into settings, or refuses them. The variable's value is passed as an argument, so the tests do
 * not touch the real environment. Accepted options are checked on the settings returned, and
 * refused ones go through Refusal(), which gives the error text for comparison. Files named by the
 * options are written to a temporary directory made for each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mqtt/MqttSettings.h"
#include "master/ExitStatus.h"

namespace pelmora::ctl {
namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture for each test, so files written by one test are not seen by
// another.
class MqttSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() replaces the six X in place with a unique ending, so it needs a buffer it can
        // write to, and the result is read back from the same string.
        std::string pattern = (fs::temp_directory_path() / "mqtt-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string file(const std::string& name, const std::string& content) {
        const fs::path path = dir / name;
        // Binary mode keeps line ends such as "\r\n" as given. The temporary stream is closed at
        // the end of the statement, so the file is complete before its path is returned. An
        // existing file of that name is overwritten.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // The error text, or "" when the options were taken.
    static std::string Refusal(const MqttOptionValues& values, const char* variable = nullptr) {
        // Another type of exception is not caught here and fails the test.
        try {
            ResolveMqttSettings(values, variable);
            return "";
        } catch (const CtlFailure& e) {
            // Checked here so that each refusal in these tests also has to carry the usage status.
            EXPECT_EQ(e.status, ExitStatus::Usage);
            return e.what();
        }
    }

    fs::path dir;
};

TEST_F(MqttSettingsTest, NothingWithoutTheUrlAndNoOtherOptionWithoutIt) {
    // A password variable without a URL is no error: the result is simply empty, as MQTT was not
    // asked for.
    EXPECT_FALSE(ResolveMqttSettings({}, "secret"));
    // The files named here do not exist and the password file comes without a user, yet the
    // message must be about the missing URL, so that check comes before the others.
    const std::pair<MqttOptionValues, const char*> cases[] = {
        {{.user = "lab"}, "--mqtt-user needs --mqtt URL"},
        {{.passwordFile = "/nonexistent"}, "--mqtt-password-file needs --mqtt URL"},
        {{.caFile = "/nonexistent"}, "--mqtt-tls needs --mqtt URL"},
        {{.queue = 5}, "--mqtt-queue needs --mqtt URL"},
    };
    for (const auto& [values, message] : cases) EXPECT_EQ(Refusal(values), message);
}

// One line end is cut, either "\n" or "\r\n", and spaces stay part of the password. An empty file
// or an empty first line gives a password that is present but empty, which differs from none.
TEST_F(MqttSettingsTest, PasswordIsTheFirstLineOfItsFileWithoutTheLineEnd) {
    const std::pair<const char*, const char*> cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"s3cret\nsecond line\n", "s3cret"},
        {" spaced out \n", " spaced out "},
        {"", ""},
        {"\n", ""},
    };
    for (const auto& [content, password] : cases) {
        // The variable holds "other" in each case, so a match also shows that the file wins over
        // it.
        const auto settings = ResolveMqttSettings(
            {.url = "mqtt://b/lab", .user = "lab", .passwordFile = file("pw", content)}, "other");
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->password, password) << content;
        EXPECT_EQ(settings->user, "lab");
    }
}

TEST_F(MqttSettingsTest, PasswordFromTheEnvironmentOnlyWithAUserAndBelowTheFile) {
    const auto fromVariable =
        ResolveMqttSettings({.url = "mqtt://b/lab", .user = "lab"}, "from-variable");
    EXPECT_EQ(fromVariable->password, "from-variable");
    // Without a user the variable is ignored, whereas a password file without a user is refused,
    // as the next test shows.
    const auto noUser = ResolveMqttSettings({.url = "mqtt://b/lab"}, "from-variable");
    EXPECT_FALSE(noUser->user);
    EXPECT_FALSE(noUser->password);
    // A user without a password is accepted, and nullptr stands for a variable that is not set.
    const auto userOnly = ResolveMqttSettings({.url = "mqtt://b/lab", .user = "lab"}, nullptr);
    EXPECT_FALSE(userOnly->password);
}

TEST_F(MqttSettingsTest, RefusesCredentialsItCannotUse) {
    fs::create_directory(dir / "sub");
    // This file can be read, so the missing user is the one thing wrong in the first case.
    const std::string pw = file("pw", "x\n");
    // Messages name the option and the path, and a directory gets a message of its own in place of
    // the system's error text.
    const std::pair<MqttOptionValues, std::string> cases[] = {
        {{.url = "mqtt://b/lab", .passwordFile = pw}, "--mqtt-password-file needs --mqtt-user"},
        {{.url = "mqtt://b/lab", .user = ""}, "--mqtt-user: the user name is empty"},
        {{.url = "mqtt://b/lab", .user = "u", .passwordFile = (dir / "none").string()},
         "--mqtt-password-file: cannot read '" + (dir / "none").string() +
             "': No such file or directory"},
        {{.url = "mqtt://b/lab", .user = "u", .passwordFile = (dir / "sub").string()},
         "--mqtt-password-file: '" + (dir / "sub").string() + "' is a directory"},
        {{.url = "mqtt://b/lab", .caFile = (dir / "none").string()},
         "--mqtt-tls: cannot read '" + (dir / "none").string() + "': No such file or directory"},
    };
    for (const auto& [values, message] : cases) EXPECT_EQ(Refusal(values), message);
}

TEST_F(MqttSettingsTest, TlsMovesTheDefaultPort) {
    // The opening line of a certificate is enough here, so the file's content is not judged when
    // the settings are resolved.
    const std::string ca = file("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    // The URL names no port, so the CA file alone decides between the two defaults.
    EXPECT_EQ(ResolveMqttSettings({.url = "mqtt://b/lab", .caFile = ca}, nullptr)->broker.port,
              kMqttTlsPort);
    EXPECT_EQ(ResolveMqttSettings({.url = "mqtt://b/lab", .caFile = ca}, nullptr)->caFile, ca);
    EXPECT_EQ(ResolveMqttSettings({.url = "mqtt://b/lab"}, nullptr)->broker.port, kMqttPort);
}

TEST_F(MqttSettingsTest, QueueLimitOnlyWhereGiven) {
    EXPECT_EQ(ResolveMqttSettings({.url = "mqtt://b/lab"}, nullptr)->queueLimit, kDefaultMqttQueue);
    EXPECT_EQ(ResolveMqttSettings({.url = "mqtt://b/lab", .queue = 7}, nullptr)->queueLimit, 7u);
}

TEST_F(MqttSettingsTest, AMalformedUrlIsAUsageError) {
    // The URL has a host but no path after it, and the topic prefix is taken from the path.
    EXPECT_NE(Refusal({.url = "mqtt://b"}).find("names no topic prefix"), std::string::npos);
}

}  // namespace
}  // namespace pelmora::ctl
