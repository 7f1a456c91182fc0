#include "link/ExclusivePort.h"

#include <sys/file.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace pelmora {

namespace {

bool lacksModemLines(int fd) {
    int lines = 0;
    return ::ioctl(fd, TIOCMGET, &lines) == -1 && (errno == ENOTTY || errno == EINVAL);
}

// A pseudo-terminal has no modem lines and refuses the request; that refusal alone is fine.
bool assertRts(QSerialPort& port) {
    if (port.setRequestToSend(true)) {
        return true;
    }
    if (!lacksModemLines(static_cast<int>(port.handle()))) {
        return false;
    }
    port.clearError();
    return true;
}

// TIOCEXCL does not hold against root; other programs on the device honour the flock.
bool lockDevice(int fd) {
    return ::ioctl(fd, TIOCEXCL) == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

bool OpenExclusive(QSerialPort& port, const QString& device, std::int32_t baudRate) {
    // Before the open these only record the settings; the open applies them and fails when
    // the driver refuses one.
    port.setPortName(device);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        return false;
    }
    if (!lockDevice(static_cast<int>(port.handle())) || !assertRts(port) ||
        !port.clear(QSerialPort::AllDirections)) {
        port.close();
        return false;
    }
    return true;
}

}  // namespace pelmora
