/*
 * Passes a reply's decimal texts through one gate, DecodeResponse, and spreads them over the
 * window, ctx.state and the optional observers. The last poll decides between settings and
 * measurements; input state and mode are then read from either kind. The caption in 标签1 and the
 * checked radio choose which settings register becomes the set value, so decoding reads from the
 * window as well as writing to it. Readouts, settings, set value and input state are each stamped
 * with NowMs when taken.
 */
#include "control/ResponseDecoder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>

#include "control/ConsoleLink.h"
#include "control/LoadWatcher.h"
#include "control/ModeTable.h"
#include "control/ReadingsObserver.h"
#include "control/SystemText.h"
#include "protocol/ReadResponse.h"
#include "protocol/RegisterMap.h"
#include "text/ValueText.h"

namespace pelmora {
namespace {

std::int32_t RawValue(const std::vector<GbkText>& fields, int reg) {
    return static_cast<std::int32_t>(std::trunc(RegisterValue(fields, reg)));
}

// The 4 counts GBK bytes, not characters: a Chinese character takes two, so two of them are
// compared.
bool InSetValueState(const ConsoleControls& controls) {
    return TextEquals(LeftBytes(TextOf(controls.标签1), 4), SystemText(kSetValuePrefix));
}

// Fields are numbered from 1 but stored from 0, hence the - 1. Without this check a late answer to
// the previous poll would be decoded as the wrong block.
bool AnswersLastPoll(const ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    const std::uint8_t expected =
        ctx.state.lastPollWasSettings ? kReadHoldingRegisters : kReadInputRegisters;
    return TextEquals(fields[kFunctionCodeField - 1], ToDecimalText(expected));
}

// setpointRaw and setpointRegister must change together: SendStep holds a step back unless the
// register matches the one the window addresses. Callers set stepUnit from the same row first.
void TakeSetpoint(ConsoleContext& ctx, const std::vector<GbkText>& fields,
                  const RegisterDisplay& display) {
    ctx.state.setpointRaw = RawValue(fields, display.reg);
    ctx.state.setpointRegister = display.reg;
    SetText(ctx.controls.设定值, RegisterText(fields, display));
    ctx.state.shown.setValueAtMs = ctx.端口1.NowMs();
}

void DecodeCalibration(ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    for (const CalibrationRow& row : kCalibrationRows) {
        if (TextEquals(TextOf(ctx.controls.标签1), SystemText(row.caption))) {
            ctx.state.stepUnit = kCalibrationStepUnit;
            TakeSetpoint(ctx, fields, row.display);
        }
    }
}

void ShowSetValueRow(ConsoleContext& ctx, const std::vector<GbkText>& fields,
                     const SetValueRow& row) {
    ConsoleControls& c = ctx.controls;
    SetText(c.标签1, SystemText(row.caption));
    const std::array<QPushButton*, 4> fineSteps = FineStepButtons(c);
    ctx.state.stepUnit = row.stepUnit;
    for (std::size_t i = 0; i < fineSteps.size(); ++i) {
        fineSteps[i]->setEnabled(row.fineSteps[i]);
    }
    TakeSetpoint(ctx, fields, row.display);
}

void DecodeSetValue(ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    if (!InSetValueState(ctx.controls)) {
        return;
    }
    for (const ConsoleMode& mode : kModes) {
        if (RadioOf(ctx.controls, mode)->isChecked()) {
            ShowSetValueRow(ctx, fields, mode.setValue);
        }
    }
}

void DecodeSettings(ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    ctx.state.shown.settingsAtMs = ctx.端口1.NowMs();
    DecodeCalibration(ctx, fields);
    DecodeSetValue(ctx, fields);
}

void DecodeMeasurements(ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    ctx.state.shown.readoutsAtMs = ctx.端口1.NowMs();
    const ConsoleControls& c = ctx.controls;
    const std::array<QLineEdit*, 9> readouts{c.编辑框1, c.编辑框2, c.编辑框3, c.编辑框4, c.编辑框5,
                                             c.编辑框6, c.编辑框7, c.编辑框8, c.编辑框9};
    for (std::size_t i = 0; i < readouts.size(); ++i) {
        SetText(readouts[i], RegisterText(fields, kMeasurementReadouts[i]));
    }
    if (ctx.readings) ctx.readings->MeasurementDecoded(ReadoutValuesOf(fields));
}

// Any text other than 0 or 1 leaves the button and its time stamp alone, so the state shown goes
// on ageing.
void DecodeInputState(ConsoleContext& ctx, const GbkText& field) {
    QPushButton* onOff = ctx.controls.ONOFF;
    if (TextEquals(field, SystemText("0"))) {
        SetText(onOff, SystemText("OFF"));
        onOff->setEnabled(false);
    } else if (TextEquals(field, SystemText("1"))) {
        SetText(onOff, SystemText("ON"));
        onOff->setEnabled(true);
    } else {
        return;
    }
    ctx.state.shown.inputStateAtMs = ctx.端口1.NowMs();
}

// An unknown mode number leaves the radios as they are. A known one is matched by its address in
// kModes, so one radio is checked and the others are cleared.
void DecodeMode(ConsoleContext& ctx, const GbkText& field) {
    if (!InSetValueState(ctx.controls)) {
        return;
    }
    for (const ConsoleMode& named : kModes) {
        if (!TextEquals(field, ToDecimalText(static_cast<std::int32_t>(named.setValue.mode)))) {
            continue;
        }
        for (const ConsoleMode& mode : kModes) {
            RadioOf(ctx.controls, mode)->setChecked(&mode == &named);
        }
    }
}

}  // namespace

bool DecodeResponse(ConsoleContext& ctx, const std::vector<GbkText>& fields) {
    if (fields.size() < static_cast<std::size_t>(ResponseLength) || !AnswersLastPoll(ctx, fields)) {
        return false;
    }
    if (ctx.state.lastPollWasSettings) {
        DecodeSettings(ctx, fields);
    } else {
        DecodeMeasurements(ctx, fields);
    }
    // The watcher gets the raw registers of both kinds of block, told apart by the flag, and only
    // from replies that passed the check above.
    if (ctx.watcher) {
        BlockRegisters registers{};
        for (std::size_t n = 0; n < registers.size(); ++n) {
            registers[n] = static_cast<std::uint16_t>(RegisterValue(fields, static_cast<int>(n)));
        }
        ctx.watcher->BlockDecoded(ctx.state.lastPollWasSettings, registers);
    }
    // A longer reply still has its block decoded, but its input state and mode are not read.
    if (fields.size() == static_cast<std::size_t>(ResponseLength)) {
        DecodeInputState(ctx, fields[kInputStateField - 1]);
        // The mode comes after the settings, so a settings reply reporting a new mode is still
        // decoded by the radio checked before it.
        DecodeMode(ctx, fields[kModeField - 1]);
    }
    return true;
}

}  // namespace pelmora
