#pragma once

// Opening a serial device the way the load expects it: exclusively, raw 8N1, no flow control,
// RTS asserted, nothing left over from before.

#include <QSerialPort>
#include <QString>
#include <cstdint>

namespace pelmora {

// False, with the port closed, when the device is missing, held by anyone else, or refuses a
// setting (a rate the driver does not support).
bool OpenExclusive(QSerialPort& port, const QString& device, std::int32_t baudRate);

}  // namespace pelmora
