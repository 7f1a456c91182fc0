/*
 * Writes each reading of a watch as CSV, as JSON lines or as progress on the status line. The CSV
 * and JSON sinks format the whole text first and pass it to WriteOut, which flushes it and throws
 * when the stream fails, so a lost output reaches the caller at the row that hit it.
 */
#include "records/RowSink.h"

#include <cerrno>
#include <cstring>

#include "records/CsvText.h"
#include "master/Decimal.h"
#include "master/ExitStatus.h"
#include "master/LoadRegisters.h"
#include "master/ModbusMaster.h"
#include "records/ReadingFormats.h"
#include "records/Timestamp.h"

namespace pelmora::ctl {

namespace {

std::string Measured(const Reading& reading, Measurement m, std::string_view unit) {
    // The reading must hold measurements, as they are dereferenced unchecked; LiveText tests this
    // before its calls.
    const RegisterDisplay& display = DisplayOf(m);
    return DecimalText((*reading.measurements)[display.reg], display.decimals) + " " +
           std::string(unit);
}

std::string LiveText(const Reading& reading) {
    if (!reading.measurements) return "no reading";
    return Measured(reading, Measurement::Voltage, "V") + "  " +
           Measured(reading, Measurement::Current, "A") + "  " +
           Measured(reading, Measurement::Power, "W") + "  " +
           Measured(reading, Measurement::Capacity, "mAh");
}

}  // namespace

void WriteOut(std::FILE* out, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        // EPIPE means the reader of the pipe has gone. It arrives here as an error only where
        // SIGPIPE does not end the process first.
        if (out == stdout && errno == EPIPE) throw CtlFailure(ExitStatus::OutputFailed, kStdoutClosed);
        throw CtlFailure(ExitStatus::OutputFailed,
                         std::string("cannot write the output: ") + std::strerror(errno));
    }
}

void CsvRowSink::Write(const Reading& reading) {
    std::string text;
    // The header goes out in the same write as the first row, and the flag is set only once that
    // write has succeeded.
    if (!headerWritten) text = CsvLine(ReadingCsvHeader(unitColumn));
    text += CsvLine(ReadingCsvFields(reading, unitColumn));
    WriteOut(out, text);
    headerWritten = true;
}

void JsonRowSink::Write(const Reading& reading) {
    WriteOut(out, ReadingJson(reading) + "\n");
}

void ProgressSink::Write(const Reading& reading) {
    const auto note = [&](const std::optional<ExchangeError>& error, const char* block) {
        if (!error) return;
        status.Note(device + ": unit " + std::to_string(reading.unit) + ", " + block + " at " +
                    TimestampText(reading.time) + ": " + ExchangeErrorText(*error) +
                    "; left empty");
    };
    // The two blocks are noted separately, so a reading with one failed block still shows what the
    // other one gave.
    note(reading.settingsError, "settings");
    note(reading.measurementsError, "measurements");
    const std::string unit =
        unitColumn == UnitColumn::Included ? "unit " + std::to_string(reading.unit) + ": " : "";
    status.Show(unit + LiveText(reading) + "  " +
                ElapsedText(std::chrono::steady_clock::now() - start));
}

}  // namespace pelmora::ctl
