#pragma once

// The real window and console against a scripted load on a clock that does not really sleep,
// with what a sequence test needs to drive them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>

#include "LoadRegisters.h"
#include "ScriptedLine.h"
#include "app/MainWindow.h"
#include "control/Console.h"
#include "logging/DailyLog.h"
#include "logging/LogRecord.h"
#include "protocol/Frames.h"

namespace pelmora::seam {

inline Bytes Of(const CommandFrame& frame) {
    return {frame.begin(), frame.end()};
}

class Sequence : public ::testing::Test {
  protected:
    Sequence() {
        line.answer = [this](const Bytes& request) { return load.Answer(request); };
        load.holding[1] = 1;  // CC
        load.holding[3] = 125;
        load.holding[4] = 1000;
    }

    // Runs the event loop until cond holds, at most limitMs of virtual time.
    bool RunUntil(const std::function<bool()>& cond, std::int64_t limitMs = 20000) {
        for (std::int64_t ran = 0; !cond(); ran += 10) {
            if (ran >= limitMs) return false;
            line.Run(10);
        }
        return true;
    }
    void Connect() { window.按钮1->click(); }
    // Connected, and the set value of the load's mode has been decoded.
    void ConnectAndRead(const QString& shown) {
        Connect();
        ASSERT_TRUE(RunUntil([&] { return window.设定值->text() == shown; }))
            << window.设定值->text().toStdString();
    }
    // Frames the console sent, of one function, in order.
    std::vector<Bytes> Sent(std::uint8_t function) const {
        std::vector<Bytes> out;
        for (const ScriptedLine::Sent& s : line.SentFrames()) {
            if (s.bytes.size() > 1 && s.bytes[1] == function) out.push_back(s.bytes);
        }
        return out;
    }
    std::vector<Bytes> Writes() const { return Sent(0x06); }
    // A click, the command it gave (if any) sent and judged at its slot, and the bytes that
    // waited meanwhile handed on before the next event.
    void Click(QAbstractButton* button) {
        button->click();
        EXPECT_TRUE(RunUntil([&] { return !console.CommandsWaiting(); }, 5000));
        line.Run(0);
    }

    // Every record of today's log after its header, without its time.
    QStringList LogColumns() const {
        QFile file(QDir(dir.path()).filePath(DailyLogFileName(QDate::currentDate())));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList records = QString::fromUtf8(Utf8(file.readAll().toStdString()))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!records.isEmpty()) records.removeFirst();
        QStringList columns;
        for (const QString& r : records) columns << r.section(',', 1);
        return columns;
    }

    MainWindow window;
    QTemporaryDir dir;
    DailyLog log{dir.path()};
    ScriptedLine line;
    LoadRegisters load;
    Console console{window, log, line,
                    {line.LogTimer(), line.PollTimer(), line.RetryTimer(), line.AgeTimer()}};
};

}  // namespace pelmora::seam
