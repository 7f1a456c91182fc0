// cal load against the virtual load: all four registers or, when one fails, the earlier ones
// written back, and a report of what each register holds that is true to the load.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>

#include "CtlFixture.h"

namespace pelmora::ctl::test {
namespace {

using Values = std::array<int, 4>;

// The value at index i becomes register 8 + i, so {32810, 1010, 32710, 1010} gives registers 8 to
// 11 in that order. The time goes in without JSON escaping, which lets a test put a raw escape
// byte into the file.
std::string CalFile(const Values& raw, int unit = 1, const std::string& time = "then") {
    std::string text = "{\"unit\": " + std::to_string(unit) + ", \"time\": \"" + time +
                       "\", \"registers\": [";
    for (int i = 0; i < 4; ++i) {
        text += std::string(i > 0 ? ", " : "") + "{\"register\": " + std::to_string(8 + i) +
                ", \"raw\": " + std::to_string(raw[static_cast<std::size_t>(i)]) + "}";
    }
    return text + "]}";
}

class CalLoadTest : public CtlFixture {
  protected:
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // before a program is given its path.
    std::string Put(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
        return Path(name);
    }

    // What the load holds, by cal save, asked again until a reply is not an exception.
    Values Held() {
        // A load started with --exception can fail the save as well, so a failed attempt says
        // nothing about the registers and is simply repeated.
        for (int attempt = 0; attempt < 30; ++attempt) {
            const CtlRun save = Ctl({"cal", "save", Path("held.json")});
            if (save.status != 0) continue;
            std::ifstream in(Path("held.json"));
            std::stringstream text;
            text << in.rdbuf();
            const QJsonArray registers = QJsonDocument::fromJson(QByteArray::fromStdString(text.str()))
                                             .object()["registers"]
                                             .toArray();
            Values values{};
            for (const QJsonValue& r : registers) {
                const int reg = r.toObject()["register"].toInt();
                // Placed by register number and not by position, so the order of entries in the
                // saved file does not matter: register 8 goes to index 0, register 11 to index 3.
                values[static_cast<std::size_t>(reg - 8)] = r.toObject()["raw"].toInt();
            }
            return values;
        }
        // ASSERT macros cannot be used in a function that returns a value. This marks the test as
        // failed and lets it run on with four zeros.
        ADD_FAILURE() << "the calibration could not be read";
        return {};
    }
};

// The report after a failed load, register by register: the value it names.
std::optional<Values> Reported(const std::string& out) {
    // Without this heading there is no report, and the caller takes nullopt to mean that the load
    // failed before its first write. The search for registers starts here, so earlier output
    // cannot match.
    const std::size_t at = out.find("the load holds:\n");
    if (at == std::string::npos) return std::nullopt;
    const QRegularExpression line("\\(register (\\d+)\\) +(\\d+|unknown)");
    // -1 stands for unknown or not listed. It cannot clash with a reported value, since the
    // pattern takes digits without a sign.
    Values values{-1, -1, -1, -1};
    auto matches = line.globalMatch(QString::fromStdString(out.substr(at)));
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        if (m.captured(2) != "unknown") {
            values[static_cast<std::size_t>(m.captured(1).toInt() - 8)] = m.captured(2).toInt();
        }
    }
    return values;
}

TEST_F(CalLoadTest, UnderExceptionsEveryEndIsTrueToWhatTheLoadHolds) {
    // The load starts with the values of a, which is what makes the first value of held true.
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--exception", "0.25", "--set", "8=32800", "--set",
                                       "9=1000", "--set", "10=32700", "--set", "11=1000"}));
    const Values a{32800, 1000, 32700, 1000};
    const Values b{32810, 1010, 32710, 1010};
    const std::string files[] = {Put("b.json", CalFile(b)), Put("a.json", CalFile(a))};
    Values held = a;
    int failedMidway = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const Values& wanted = round % 2 == 0 ? b : a;
        // Counts the positions where held and wanted differ. From a to b that is 4; when b was
        // written back and a is loaded next, it is 0; with only register 8 left at 32810, loading
        // a gives 1 and the singular "register".
        const auto changing = std::inner_product(held.begin(), held.end(), wanted.begin(), 0,
                                                 std::plus<>(), std::not_equal_to<>());
        const CtlRun load = Ctl({"cal", "load", files[round % 2]});
        const Values now = Held();
        // A run that hit its deadline has no status, which equals neither number and so fails here
        // too.
        ASSERT_TRUE(load.status == 0 || load.status == 5) << load.err;
        if (load.status == 0) {
            EXPECT_EQ(now, wanted) << load.out;
            EXPECT_NE(load.out.find("wrote " + std::to_string(changing) +
                                    (changing == 1 ? " register" : " registers") + ", verified"),
                      std::string::npos)
                << load.out;
        } else if (const auto reported = Reported(load.out)) {
            ++failedMidway;
            for (std::size_t i = 0; i < 4; ++i) {
                // A register may be reported as unknown, but a value that is named has to be the
                // one read back.
                if ((*reported)[i] >= 0) {
                    EXPECT_EQ((*reported)[i], now[i]) << "register " << 8 + i;
                }
            }
            // Written back unless that failed too, which the stderr line then says.
            const bool backFailed = load.err.find("failed too") != std::string::npos;
            if (!backFailed) {
                EXPECT_EQ(now, held) << load.out << load.err;
            }
            // Both sides are truth values: the sentence has to appear when the write-back worked
            // and has to be absent when it failed.
            EXPECT_EQ(load.err.find("the registers are back as they were") != std::string::npos,
                      !backFailed)
                << load.err;
        } else {
            EXPECT_EQ(now, held) << "refused before a write: " << load.err;
        }
        // A failure is told in exactly one line of stderr, and a success leaves stderr empty.
        EXPECT_EQ(std::count(load.err.begin(), load.err.end(), '\n'), load.status == 0 ? 0 : 1);
        // Taken from the load and not from wanted, because a failed write-back can leave a mixture
        // of a and b for the next round to start from.
        held = now;
    }
    EXPECT_GT(failedMidway, 0) << "no load failed after its first write: the test proved nothing";
}

TEST_F(CalLoadTest, AFileOfAnotherUnitOrWithTerminalEscapesIsHandledWithCare) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string other = Put("other.json", CalFile({1, 1000, 1, 1000}, 2, "\x1B[2Jnow"));
    const CtlRun refused = Ctl({"cal", "load", other});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(other + " was saved from unit 2, not unit 1"), std::string::npos)
        << refused.err;
    // Has to stand before the forced load, whose requests would fill the same trace.
    EXPECT_TRUE(Requests().empty()) << "refused before the port was asked";

    const CtlRun forced = Ctl({"cal", "load", other, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    // The escape byte from the file is shown as the four characters \x1B; the next check makes
    // sure that the byte itself is nowhere in the output.
    EXPECT_NE(forced.out.find("(saved from unit 2, \\x1B[2Jnow)"), std::string::npos) << forced.out;
    EXPECT_EQ(forced.out.find('\x1B'), std::string::npos) << "an escape reached the terminal";

    // 65537 bytes, one more than the limit.
    std::ofstream(Path("huge.json"), std::ios::binary) << std::string(64 * 1024 + 1, ' ');
    const CtlRun huge = Ctl({"cal", "load", Path("huge.json")});
    EXPECT_EQ(huge.status, 2);
    EXPECT_EQ(huge.err, "pelmora-ctl: " + Path("huge.json") +
                            " is larger than 64 KiB: not a file of this kind\n");
    const CtlRun zero = Ctl({"cal", "load", "/dev/zero"});
    EXPECT_EQ(zero.status, 2) << zero.err;
}

TEST_F(CalLoadTest, AWriteBackThatFailedIsNotCalledBackAsItWas) {
    ASSERT_NO_FATAL_FAILURE(StartLoad({"--reject-writes", "4"}));
    const CtlRun load = Ctl({"cal", "load", Put("b.json", CalFile({32810, 1010, 32710, 1010}))});
    // The status is 5 whether or not the write-back worked, so only the text on stderr tells the
    // two apart.
    EXPECT_EQ(load.status, 5) << load.err;
    EXPECT_NE(load.err.find("; writing back the "), std::string::npos) << load.err;
    EXPECT_EQ(load.err.find("back as they were"), std::string::npos) << load.err;
}

TEST_F(CalLoadTest, WhatIsNotARegularFileIsRefusedBeforeThePortIsAsked) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    const std::string fifo = Path("cal.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The directory has a reason of its own, the system's text for EISDIR, while the FIFO and the
    // device share one.
    const struct {
        std::string path;
        std::string why;
    } cases[] = {{fifo, "not a regular file"},
                 {"/dev/zero", "not a regular file"},
                 {home.path().string(), "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Opening a FIFO for reading normally waits for a writer. A program that did so would be
        // stopped after five seconds and have no status, which fails the comparison with 2.
        const CtlRun load = Ctl({"cal", "load", c.path}, milliseconds(5000));
        EXPECT_EQ(load.status, 2) << "a FIFO without a writer must not block: " << load.err;
        EXPECT_EQ(load.err, "pelmora-ctl: cannot read " + c.path + ": " + c.why + "\n");
    }
    EXPECT_TRUE(Requests().empty());
}

}  // namespace
}  // namespace pelmora::ctl::test
