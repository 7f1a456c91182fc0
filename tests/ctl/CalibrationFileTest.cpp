// The calibration file as it is read: what is refused before anything is sent, and text from
// the file that reaches a terminal only escaped.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "master/ExitStatus.h"
#include "records/CalibrationFile.h"
#include "records/PrintableText.h"
#include "records/SmallFile.h"

namespace pelmora::ctl {
namespace {

// Values are passed as text and pasted in unquoted, so a case can hold a number outside the 16-bit
// range, such as 65536. An empty unit leaves the whole key out.
std::string File(const std::string& unit, const std::array<std::string, 4>& raw) {
    std::string text = "{" + (unit.empty() ? "" : "\"unit\": " + unit + ", ") + "\"registers\": [";
    for (int i = 0; i < 4; ++i) {
        text += std::string(i > 0 ? ", " : "") + "{\"register\": " + std::to_string(8 + i) +
                ", \"raw\": " + raw[static_cast<std::size_t>(i)] + "}";
    }
    return text + "]}";
}

struct FileCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits only.
    const char* name;
    std::string text;
    const char* refusal;  // nullptr: taken
};

class CalibrationFileCases : public ::testing::TestWithParam<FileCase> {};

TEST_P(CalibrationFileCases, RefusedOrTaken) {
    const FileCase& c = GetParam();
    if (c.refusal == nullptr) {
        EXPECT_NO_THROW(ParseCalibrationJson(c.text, "cal.json"));
        return;
    }
    try {
        ParseCalibrationJson(c.text, "cal.json");
        // Reached only if nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        ADD_FAILURE() << "taken";
    } catch (const CtlFailure& e) {
        EXPECT_EQ(e.status, ExitStatus::Usage);
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
}

// The limits are tried from both sides: unit 247 is taken, 0 and 248 are not; raw 65535 is taken,
// 65536 is not. Zero is refused only for the coefficients in registers 9 and 11, as TheWholeRange
// has a 0 in register 8.
INSTANTIATE_TEST_SUITE_P(
    CalibrationFile, CalibrationFileCases,
    ::testing::Values(
        FileCase{"Plain", File("1", {"32800", "1000", "32700", "1000"}), nullptr},
        FileCase{"TheWholeRange", File("247", {"0", "65535", "65535", "1"}), nullptr},
        FileCase{"NoUnit", File("", {"1", "1", "1", "1"}), nullptr},
        FileCase{"VoltageCoefficientZero", File("1", {"5", "0", "5", "5"}),
                 "the voltage coefficient (register 9) is 0"},
        FileCase{"CurrentCoefficientZero", File("1", {"5", "5", "5", "0"}),
                 "the current coefficient (register 11) is 0"},
        FileCase{"UnitZero", File("0", {"1", "1", "1", "1"}), "from 1 to 247"},
        FileCase{"UnitTooHigh", File("248", {"1", "1", "1", "1"}), "from 1 to 247"},
        FileCase{"RawTooHigh", File("1", {"65536", "1", "1", "1"}), "0 to 65535"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintableText, ControlCharactersAndWhatIsNotUtf8AreShownEscaped) {
    // U+009B is valid UTF-8 but a control character, so it is shown as a code point, while
    // malformed bytes are shown one by one. Its literal is split because a hex escape would
    // otherwise swallow the digits of "31m". A backslash is doubled so that a file containing the
    // text \x1B cannot pass for an escaped byte.
    const std::pair<std::string, std::string> cases[] = {
        {"2026-01-02T03:04:05+01:00", "2026-01-02T03:04:05+01:00"},
        {"\x1B[2J\x1B]0;owned\x07", "\\x1B[2J\\x1B]0;owned\\x07"},
        {"a\nb\rc\td\x7F", "a\\x0Ab\\x0Dc\\x09d\\x7F"},
        {"\xC2\x9B" "31m", "\\u009B31m"},
        {"\xFF\xC0\xAF", "\\xFF\\xC0\\xAF"},
        {"\xE2\x82", "\\xE2\\x82"},
        {"Grüße, 电压 ✓", "Grüße, 电压 ✓"},
        {"C:\\cal", "C:\\\\cal"},
    };
    for (const auto& [raw, shown] : cases) EXPECT_EQ(PrintableText(raw), shown) << shown;
}

TEST(SmallFile, AFileLargerThanItsLimitIsRefusedBeforeItIsReadWhole) {
    // The process ID keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("small-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string exact = (dir / "exact").string(), over = (dir / "over").string();
    // The limit itself is still accepted; one byte more is refused.
    std::ofstream(exact, std::ios::binary) << std::string(kSmallFileLimit, 'x');
    std::ofstream(over, std::ios::binary) << std::string(kSmallFileLimit + 1, 'x');
    EXPECT_EQ(ReadSmallFile(exact).size(), kSmallFileLimit);
    try {
        ReadSmallFile(over);
        ADD_FAILURE() << "read: " << over;
    } catch (const CtlFailure& e) {
        EXPECT_EQ(e.status, ExitStatus::Usage);
        EXPECT_EQ(std::string(e.what()), over + " is larger than 64 KiB: not a file of this kind");
    }
    // The EXPECT checks above do not return on failure, so the directory is removed after a failed
    // comparison too.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pelmora::ctl
