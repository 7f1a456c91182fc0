/*
 * Runs DailyLog on real files in temporary directories, with a clock the tests set, and compares
 * the day's file as a whole. Failures come from the kernel: a held lock, a size limit, a symbolic
 * link, permission bits, a full tmpfs. Where a test removes the cause again, the next record must
 * be complete, with no trace of the refused one. Steps that change the process itself run in a
 * forked child that answers by exit status. The last tests choose the log's directory under
 * environment variables that are put back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <optional>

#include "logging/DailyLog.h"
#include "support/NotRootForFiles.h"
#include "logging/LogDirectory.h"
#include "logging/LogFailure.h"

namespace pelmora {
namespace {

const QDateTime kMorning(QDate(2025, 1, 5), QTime(9, 5, 0));
const std::string kHeader = "记录时间,设定电压,设定电流,输出电压,输出电流\r\n";

LogReadings Readings(const char* setValue) {
    return {Gbk(setValue), Gbk("12.5V"), Gbk("1.25A")};
}

// Gives nullopt when the file cannot be opened, so the tests can tell a file that was never made
// from an empty one.
std::optional<std::string> ReadUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return Utf8(file.readAll().toStdString());
}

class DailyLogFile : public ::testing::Test {
  protected:
    QString pathOf(const QDate& date) const { return dir.filePath(DailyLogFileName(date)); }
    std::optional<std::string> todays() const { return ReadUtf8(pathOf(now.date())); }

    QTemporaryDir dir;
    QDateTime now = kMorning;
    // Declared after dir and now because members are built in that order and this one uses
    // dir.path() at once. The clock reads now at each call, so a test moves time by assigning to
    // it.
    DailyLog log{dir.path(), [this] { return now; }};
};

TEST_F(DailyLogFile, NewFileGetsHeaderAndFirstRecordThenEachTickAddsOne) {
    ASSERT_TRUE(log.Append(Readings("012.5V")));
    now = now.addSecs(1);
    // "012.5V" loses its unit, but a set value in amperes stays whole, "1.50A", in the same
    // column; the set current column holds a single space.
    ASSERT_TRUE(log.Append(Readings("1.50A")));
    EXPECT_EQ(todays(),
              kHeader + "9时5分0秒,012.5, ,12.5,1.25\r\n" + "9时5分1秒,1.50A, ,12.5,1.25\r\n");
}

TEST_F(DailyLogFile, FirstTickAfterMidnightStartsTheNewDaysFile) {
    now = QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59));
    ASSERT_TRUE(log.Append(Readings("1.0V")));
    // Two seconds after 23:59:59 on 31 January is 0:00:01 on 1 February, so the month turns as
    // well, and the new file needs its own header.
    now = now.addSecs(2);
    ASSERT_TRUE(log.Append(Readings("2.0V")));
    EXPECT_EQ(ReadUtf8(pathOf(QDate(2025, 1, 31))), kHeader + "23时59分59秒,1.0, ,12.5,1.25\r\n");
    EXPECT_EQ(ReadUtf8(pathOf(QDate(2025, 2, 1))), kHeader + "0时0分1秒,2.0, ,12.5,1.25\r\n");
}

// flock locks belong to an open file description, so a second open() of our own conflicts
// exactly as another program's would.
class LockedByOther : public DailyLogFile, public ::testing::WithParamInterface<bool> {};

TEST_P(LockedByOther, TickIsSkippedAndTheNextOneAfterReleaseWrites) {
    const bool fileHasRecord = GetParam();
    if (fileHasRecord) {
        ASSERT_TRUE(log.Append(Readings("1.0V")));
    }
    const std::string before = fileHasRecord ? kHeader + "9时5分0秒,1.0, ,12.5,1.25\r\n" : "";
    // Without a record, O_CREAT makes an empty file here. The log later finds a file that exists
    // but has no header, and must still write one.
    const int holder = ::open(QFile::encodeName(pathOf(now.date())).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    now = now.addSecs(1);
    const LogWrite refused = log.Append(Readings("2.0V"));
    // EWOULDBLOCK shows that the lock was tried without waiting. A waiting attempt would hang the
    // test, as the holder is this same thread.
    EXPECT_EQ(refused.failure, (LogFailure{LogFault::Locked, EWOULDBLOCK}));
    EXPECT_EQ(refused.path, pathOf(now.date()));
    EXPECT_EQ(todays(), before);

    ::close(holder);
    // Closing the descriptor released the lock. The record refused at 9:05:01 is not made up for:
    // the file goes on with 9:05:02.
    now = now.addSecs(1);
    EXPECT_TRUE(log.Append(Readings("3.0V")));
    EXPECT_EQ(todays(), (fileHasRecord ? before : kHeader) + "9时5分2秒,3.0, ,12.5,1.25\r\n");
}

INSTANTIATE_TEST_SUITE_P(ExistingOrEmpty, LockedByOther, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithARecord" : "Empty"; });

// A file size limit makes the kernel cut the write short. The child checks that the
// cut-short record reports failure and the one after the limit is lifted succeeds; the file
// must then hold no fragment between the two.
TEST_F(DailyLogFile, ShortWriteLeavesNoHalfLine) {
    ASSERT_TRUE(log.Append(Readings("1.0V")));
    const std::string before = *todays();
    now = now.addSecs(1);

    // The child has its own copies of log and now but shares the file on disk. It leaves through
    // _exit, so its copy of dir is not destroyed and the directory stays for the parent to read.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would kill the child at the limit; ignored, it lets the write
        // come back short or with an error.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        rlimit tight = original;
        // Leaves room for 5 bytes of the next record. Lowering just the soft limit lets the child
        // raise it again without privileges.
        tight.rlim_cur = static_cast<rlim_t>(QFileInfo(pathOf(now.date())).size() + 5);
        ::setrlimit(RLIMIT_FSIZE, &tight);
        const LogWrite cutShort = log.Append(Readings("2.0V"));
        ::setrlimit(RLIMIT_FSIZE, &original);
        const bool afterwards = static_cast<bool>(log.Append(Readings("3.0V")));
        const bool toldWrite = cutShort.failure && cutShort.failure->fault == LogFault::Write;
        ::_exit(toldWrite && afterwards ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Both attempts fell in the same second, so the surviving record also reads 9:05:01. Any
    // leftover of the five bytes would stand before it.
    EXPECT_EQ(todays(), before + "9时5分1秒,3.0, ,12.5,1.25\r\n");
}

// The file's name is the program's: a link planted there is refused, and neither the file it
// points at nor a file where a dangling one points is touched.
class PlantedLink : public DailyLogFile, public ::testing::WithParamInterface<bool> {};

TEST_P(PlantedLink, IsRefusedAndWhatItPointsAtStaysAsItWas) {
    const bool targetExists = GetParam();
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("victim");
    if (targetExists) {
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        ASSERT_EQ(victim.write("keep"), 4);
    }
    ASSERT_TRUE(QFile::link(target, pathOf(now.date())));

    const LogWrite refused = log.Append(Readings("1.0V"));
    // ELOOP is what Linux gives when open() with O_NOFOLLOW meets a symbolic link.
    EXPECT_EQ(refused.failure, (LogFailure{LogFault::Link, ELOOP}));
    EXPECT_EQ(refused.path, pathOf(now.date()));
    // For the dangling link, nullopt proves that no file was created through it.
    EXPECT_EQ(ReadUtf8(target), targetExists ? std::optional<std::string>("keep") : std::nullopt);
    EXPECT_TRUE(QFileInfo(pathOf(now.date())).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(ToAFileOrNowhere, PlantedLink, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ToAFile" : "Dangling"; });

using test::NotRootForFiles;

TEST_F(DailyLogFile, UnwritableDirectoryTellsPermissionAndTheFileOnceWritable) {
    const QByteArray path = QFile::encodeName(dir.path());
    ASSERT_EQ(::chmod(path.constData(), 0555), 0);
    LogWrite refused;
    {
        // Root would ignore mode 0555 and create the file, so the append runs while this object
        // lives.
        const NotRootForFiles other;
        refused = log.Append(Readings("1.0V"));
    }
    EXPECT_EQ(refused.failure, (LogFailure{LogFault::Open, EACCES}));
    EXPECT_EQ(DescribeLogFailureZh(*refused.failure), "无法打开或建立记录文件: 没有写入权限");
    EXPECT_EQ(todays(), std::nullopt);

    // Open to everyone, since the append below may run as a user who does not own the directory.
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    {
        const NotRootForFiles other;
        EXPECT_TRUE(log.Append(Readings("2.0V")));
    }
    EXPECT_EQ(todays(), kHeader + "9时5分0秒,2.0, ,12.5,1.25\r\n");
}

TEST_F(DailyLogFile, DirectoryThatCannotBeMadeIsTold) {
    // A plain file where a parent directory is needed makes creation fail for root too, so this
    // test needs no change of user.
    QFile blocker(dir.filePath("plain"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    DailyLog underAFile(dir.filePath("plain/logs"), [this] { return now; });
    const LogWrite refused = underAFile.Append(Readings("1.0V"));
    ASSERT_TRUE(refused.failure);
    EXPECT_EQ(refused.failure->fault, LogFault::Directory);
    EXPECT_EQ(refused.path, dir.filePath("plain/logs/" + DailyLogFileName(now.date())));
}

// A small file system of its own, in a user and mount namespace, filled to the last block.
// The child reports what it saw as its exit status: 0 when all held.
int FillDiskAndLog() {
    // Read before unshare(): in the new user namespace the ids have no mapping yet and would come
    // back as the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return 10;
    const auto put = [](const char* file, const std::string& text) {
        QFile f(QString::fromLatin1(file));
        return f.open(QIODevice::WriteOnly) &&
               f.write(text.data(), static_cast<qint64>(text.size())) ==
                   static_cast<qint64>(text.size());
    };
    // The order matters: without privileges, the kernel accepts a gid_map only after setgroups is
    // denied. Each failing step returns its own number, which the parent's check then prints.
    if (!put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return 11;
    }
    QTemporaryDir mountPoint;
    // Makes the mounts private first, so that the tmpfs does not spread to the namespace outside.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 12;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    if (::mount("none", where.constData(), "tmpfs", 0, "size=64k") != 0) return 13;
    {
        QFile filler(mountPoint.filePath("filler"));
        if (!filler.open(QIODevice::WriteOnly)) return 14;
        const QByteArray block(4096, 'x');
        // The flush matters: QFile buffers, so write() alone could report success for data the
        // full disk has yet to refuse.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    DailyLog log(mountPoint.path(), [] { return kMorning; });
    const QString file = mountPoint.filePath(DailyLogFileName(kMorning.date()));
    const LogWrite full = log.Append(Readings("1.0V"));
    if (full.failure != LogFailure{LogFault::Write, ENOSPC}) return 15;
    // The file itself may exist, but neither header nor part of a record may stay in it; the next
    // append then starts with the header.
    if (QFileInfo(file).size() != 0) return 16;
    if (!QFile::remove(mountPoint.filePath("filler"))) return 17;
    if (!log.Append(Readings("2.0V"))) return 18;
    if (ReadUtf8(file) != kHeader + "9时5分0秒,2.0, ,12.5,1.25\r\n") return 19;
    ::umount(where.constData());
    return 0;
}

TEST(FullDisk, RecordIsRefusedWithTheReasonAndLeavesNothingThenWritesOnceThereIsRoom) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // In a child because unshare() would move the whole test program into the new namespaces.
    if (child == 0) ::_exit(FillDiskAndLog());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Puts the variable back when the fixture goes, even after a failed assertion. It copies the
// value, as setenv() may invalidate what getenv() returned, and keeps the name as a bare pointer,
// which must outlive it; nullopt means the variable was not set.
class EnvironmentVariable {
  public:
    explicit EnvironmentVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvironmentVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    void set(const QString& value) { ::setenv(name_, QFile::encodeName(value).constData(), 1); }
    void unset() { ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

class LogDirectoryChoice : public ::testing::Test {
  protected:
    QTemporaryDir root;
    EnvironmentVariable dataHome{"XDG_DATA_HOME"};
    EnvironmentVariable home{"HOME"};
};

TEST_F(LogDirectoryChoice, WritableDirectoryIsKeptAndNoTraceIsLeft) {
    const QString executableDir = root.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(executableDir));
    dataHome.set(root.filePath("data"));
    EXPECT_EQ(ChooseLogDirectory(executableDir), executableDir);
    // Counts hidden entries too, so a probe file left behind under a dotted name would also fail
    // this.
    EXPECT_TRUE(
        QDir(executableDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Root ignores permission bits, so the unwritable places are ones nobody can create a file
// in: a directory that does not exist, and the kernel's process directory.
TEST_F(LogDirectoryChoice, UnwritableDirectoryFallsBackToDataHomeCreatedOnFirstRecord) {
    const QString fallback = root.filePath("data/pelmora");
    dataHome.set(root.filePath("data"));
    for (const QString& unwritable : {root.filePath("missing/bin"), QStringLiteral("/proc/self")}) {
        SCOPED_TRACE(unwritable.toStdString());
        EXPECT_EQ(ChooseLogDirectory(unwritable), fallback);
    }
    // Choosing must not create anything: neither "data" nor "data/pelmora" exists until Append
    // makes both for the first record.
    ASSERT_FALSE(QFileInfo::exists(fallback));
    DailyLog log(ChooseLogDirectory(root.filePath("missing/bin")), [] { return kMorning; });
    ASSERT_TRUE(log.Append(Readings("1.0V")));
    EXPECT_EQ(ReadUtf8(QDir(fallback).filePath(DailyLogFileName(kMorning.date()))),
              kHeader + "9时5分0秒,1.0, ,12.5,1.25\r\n");
}

// An installed console run as root could write beside itself, but must not.
TEST_F(LogDirectoryChoice, SystemProgramDirectoriesAreNeverTheLogsHome) {
    dataHome.set(root.filePath("data"));
    for (const char* installed : {"/usr/bin", "/usr/local/bin/", "/opt/pelmora/bin", "/bin"}) {
        SCOPED_TRACE(installed);
        EXPECT_EQ(ChooseLogDirectory(QString::fromLatin1(installed)),
                  root.filePath("data/pelmora"));
    }
    // Ends in usr/bin but lies under the temporary root, so a match anywhere in the path would
    // wrongly turn it away; the system directories count from the root.
    const QString lookalike = root.filePath("usr/bin");
    ASSERT_TRUE(QDir().mkpath(lookalike));
    EXPECT_EQ(ChooseLogDirectory(lookalike), lookalike);
}

TEST_F(LogDirectoryChoice, DataHomeDefaultsToLocalShareOfHome) {
    // Without XDG_DATA_HOME the base is .local/share under HOME, and the missing program directory
    // forces the fallback.
    dataHome.unset();
    home.set(root.filePath("home"));
    EXPECT_EQ(ChooseLogDirectory(root.filePath("missing")),
              root.filePath("home/.local/share/pelmora"));
}

}  // namespace
}  // namespace pelmora
