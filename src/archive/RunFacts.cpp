/*
 * Turns the load's four calibration registers into one line of text and back, and makes the run
 * ids and text digests.
 */
#include "archive/RunFacts.h"

#include <QCryptographicHash>
#include <QUuid>
#include <charconv>
#include <string_view>

namespace pelmora::ctl {

std::string CalibrationText(const std::array<std::uint16_t, 4>& registers) {
    std::string text;
    for (std::size_t i = 0; i < registers.size(); ++i) {
        if (!text.empty()) text += ' ';
        text += std::to_string(8 + i);
        text += '=';
        text += std::to_string(registers[i]);
    }
    return text;
}

// Parsing is strict: each pass demands the exact prefix that CalibrationText writes, "8=" first
// and then " 9=", so a missing, reordered or doubly spaced entry gives none.
std::optional<std::array<std::uint16_t, 4>> CalibrationRegisters(const std::string& text) {
    std::array<std::uint16_t, 4> registers{};
    std::string_view rest = text;
    for (std::size_t i = 0; i < registers.size(); ++i) {
        const std::string name = (i == 0 ? "" : " ") + std::to_string(8 + i) + "=";
        if (!rest.starts_with(name)) return std::nullopt;
        rest.remove_prefix(name.size());
        const char* const end = rest.data() + rest.size();
        // from_chars refuses a sign, a leading space or a lack of digits, and a number over 65535
        // does not fit the register, so "8=70000" gives none.
        const auto [next, error] = std::from_chars(rest.data(), end, registers[i]);
        if (error != std::errc()) return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(next - rest.data()));
    }
    if (!rest.empty()) return std::nullopt;
    return registers;
}

std::string NewRunId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string Sha256Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

}  // namespace pelmora::ctl
