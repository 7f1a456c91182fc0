// The floor of the console's thread model: a worker thread with a plain poll() loop that wakes
// a Qt UI thread once per byte; the UI thread polls the settings and the measurements in turn
// every 600 ms through it, assembles the 29-byte replies, checks them as the console does and
// sets nine readouts (or the set value) in a shown window. Nothing else: no log, no timers
// beyond the poll, no control logic. Writes the same report as the console harness.

#include <sys/eventfd.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QGridLayout>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FloorLine.h"
#include "QtPollRun.h"
#include "RawLine.h"
#include "ReferenceDecode.h"
#include "protocol/Frames.h"

namespace pelmora::bench {
namespace {

constexpr int kPollPeriodMs = 600;

class FloorWindow : public QWidget {
  public:
    FloorWindow(int fd, int wakeFd)
        : line_(fd, wakeFd), wakeFd_(wakeFd), woken_(wakeFd, QSocketNotifier::Read) {
        auto* grid = new QGridLayout(this);
        QFont font;
        font.setPixelSize(24);
        font.setWeight(QFont::Black);
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            fields_[i] = new QLineEdit(this);
            fields_[i]->setReadOnly(true);
            fields_[i]->setFont(font);
            fields_[i]->setFixedSize(128, 36);
            grid->addWidget(fields_[i], static_cast<int>(i / 5), static_cast<int>(i % 5));
        }
        connect(&woken_, &QSocketNotifier::activated, this, [this] { receive(); });
        poll_.setTimerType(Qt::PreciseTimer);
        connect(&poll_, &QTimer::timeout, this, [this] { sendPoll(); });
    }

    void Start(QtPollRun& run) {
        run_ = &run;
        poll_.start(kPollPeriodMs);
    }

  private:
    void sendPoll() {
        const CommandFrame& frame = settingsNext_ ? FrameReadSettings : FrameReadMeasurements;
        function_ = frame[1];
        settingsNext_ = !settingsNext_;
        if (!line_.Send(frame)) {
            std::fprintf(stderr, "floor run: a poll could not be written\n");
            QCoreApplication::exit(1);
        }
        count_ = 0;
    }

    void receive() {
        std::uint64_t knocks = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wakeFd_, &knocks, sizeof knocks);
        for (const std::uint8_t b : line_.Take()) {
            reply_[static_cast<std::size_t>(count_++)] = b;
            if (count_ == ResponseLength) {
                count_ = 0;
                display();
            }
        }
    }

    void display() {
        if (!DecodeReply(ReplyBytes(reply_), display_)) return;
        if (function_ == kReadHoldingRegisters) {
            fields_.back()->setText(QString::fromLatin1(display_.setValue.data()));
        } else {
            for (std::size_t i = 0; i < display_.readouts.size(); ++i) {
                fields_[i]->setText(QString::fromLatin1(display_.readouts[i].data()));
            }
        }
        if (run_ != nullptr) run_->Decoded(function_);
    }

    FloorLine line_;
    const int wakeFd_;
    QSocketNotifier woken_;
    QTimer poll_;
    std::array<QLineEdit*, 10> fields_{};
    QtPollRun* run_ = nullptr;
    bool settingsNext_ = true;
    int function_ = 0;
    std::array<std::uint8_t, ResponseLength> reply_{};
    int count_ = 0;
    ReferenceDisplay display_;
};

}  // namespace
}  // namespace pelmora::bench

int main(int argc, char** argv) {
    using namespace pelmora::bench;
    const PollRunOptions options = ParsePollRunOptions(argc, argv);
    QApplication app(argc, argv);
    const int fd = OpenRawLine(options.device);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0 || wakeFd < 0) {
        std::fprintf(stderr, "floor run: cannot open %s: %s\n", options.device.c_str(),
                     std::strerror(errno));
        return 1;
    }
    int status = 1;
    {
        FloorWindow window(fd, wakeFd);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 10000)) {
            std::fprintf(stderr, "floor run: the window was never shown\n");
        } else {
            QtPollRun run(options, {});
            window.Start(run);
            status = app.exec();
        }
    }
    ::close(wakeFd);
    ::close(fd);
    return status;
}
