/*
 * Polls a condition between rounds of Qt events, so windows stay live during waits, and renders
 * widgets to image files.
 */
#include "PictureSteps.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <cstdio>

namespace pelmora::pictures {

bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // Checked after cond, so a state already reached succeeds even with timeoutMs 0.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void RunFor(int ms) {
    // Never true, so the deadline ends the wait.
    WaitFor([] { return false; }, ms);
}

bool Save(QWidget& window, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    // The suffix in name picks the image format.
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "pelmora-pictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace pelmora::pictures
