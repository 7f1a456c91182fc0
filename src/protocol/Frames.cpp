/*
 * Builds the 8-byte requests that write one register. Each builder starts from a template or a
 * given frame, fills in unit, register and value, and calls FillCrc last, since the CRC covers
 * those bytes. SetpointRegister picks the register for the set-value write from the window's
 * radios and caption.
 */
#include "protocol/Frames.h"

#include <span>
#include <utility>

#include "protocol/Crc.h"
#include "protocol/RegisterMap.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

// Converted once: the captions are compared on every step.
const std::array<GbkText, kCalibrationRows.size()>& CalibrationCaptions() {
    static const std::array<GbkText, kCalibrationRows.size()> captions = [] {
        std::array<GbkText, kCalibrationRows.size()> gbk;
        for (std::size_t i = 0; i < gbk.size(); ++i) gbk[i] = Gbk(kCalibrationRows[i].caption);
        return gbk;
    }();
    return captions;
}

}  // namespace

std::uint8_t SetpointRegister(const ModeRadios& radios, const GbkText& caption) {
    const std::array<std::pair<bool, RegulationMode>, 4> testOrder{{
        {radios.cv, RegulationMode::CV},
        {radios.cc, RegulationMode::CC},
        {radios.cw, RegulationMode::CW},
        {radios.cr, RegulationMode::CR},
    }};
    // With no radio checked and no calibration caption shown, the template's own register 4
    // stands.
    std::uint8_t reg = setpointFrameTemplate[3];
    for (const auto& [checked, mode] : testOrder) {
        if (checked) reg = SetValueRowOf(mode).display.reg;
    }
    // Runs after the radios so that its match overrides theirs: with cv checked, reg is 3 until
    // the caption of the third calibration row makes it 10.
    for (std::size_t i = 0; i < kCalibrationRows.size(); ++i) {
        if (TextEquals(caption, CalibrationCaptions()[i])) reg = kCalibrationRows[i].display.reg;
    }
    return reg;
}

namespace {

// Bytes 0 to 5 must be final here; a later change to one of them would leave the CRC wrong.
void FillCrc(CommandFrame& frame) {
    const std::uint16_t crc = ModbusCrc16(std::span<const std::uint8_t>(frame.data(), 6));
    frame[6] = static_cast<std::uint8_t>(crc & 0xFF);  // the CRC goes low byte first
    frame[7] = static_cast<std::uint8_t>(crc >> 8);
}

}  // namespace

CommandFrame AddressedTo(const CommandFrame& frame, std::uint8_t unit) {
    CommandFrame addressed = frame;
    addressed[0] = unit;
    FillCrc(addressed);
    return addressed;
}

CommandFrame WriteRegisterFrame(std::uint8_t unit, std::uint8_t reg, std::uint16_t value) {
    CommandFrame frame = setpointFrameTemplate;
    frame[0] = unit;
    frame[3] = reg;
    frame[4] = static_cast<std::uint8_t>(value >> 8);
    frame[5] = static_cast<std::uint8_t>(value & 0xFF);
    FillCrc(frame);
    return frame;
}

SetpointFrame BuildSetpointFrame(const SetpointRequest& request) {
    SetpointFrame result;
    std::int32_t target = request.targetRaw;
    // The upper bound is applied first, so even a negative setpointMax ends in 0 rather than a
    // negative target.
    if (target > request.setpointMax) target = request.setpointMax;
    if (target < 0) target = 0;
    result.targetRaw = target;

    CommandFrame& frame = result.frame;
    frame = setpointFrameTemplate;
    frame[0] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(ParseInteger(request.unitText)));
    frame[3] = SetpointRegister(request.radios, request.caption);
    // The clamp has made target non-negative, so quotient and remainder are its high and low byte:
    // 1000 gives 3 and 232.
    frame[4] = static_cast<std::uint8_t>(target / 256);
    frame[5] = static_cast<std::uint8_t>(target % 256);
    FillCrc(frame);
    return result;
}

}  // namespace pelmora
