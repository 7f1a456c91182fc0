#pragma once

// Another program on the load's line while the console is away: one write, its echo awaited.

#include <QString>
#include <cstdint>

namespace pelmora::e2e {

// Writes one holding register of unit 1 over the device the link points at; true once the
// load has echoed the write.
bool WriteRegisterAsAnotherMaster(const QString& device, std::uint8_t reg, std::uint16_t value);

}  // namespace pelmora::e2e
