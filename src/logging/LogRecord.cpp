/*
 * Builds the name of a day's log file and the GBK lines that go into it, the header and the
 * records sharing one column order.
 */
#include "logging/LogRecord.h"

#include "text/ValueText.h"

namespace pelmora {
namespace {

constexpr char kLineEnd[] = "\r\n";

GbkText TwoDigits(int value) {
    const GbkText digits = ToDecimalText(value);
    return digits.size() < 2 ? "0" + digits : digits;
}

// No padding here, unlike the file name: 09:05:03 becomes 9时5分3秒.
GbkText TimeText(const QTime& time) {
    static const GbkText hours = Gbk("时");
    static const GbkText minutes = Gbk("分");
    static const GbkText seconds = Gbk("秒");
    return ToDecimalText(time.hour()) + hours + ToDecimalText(time.minute()) + minutes +
           ToDecimalText(time.second()) + seconds;
}

}  // namespace

QString DailyLogFileName(const QDate& date) {
    const GbkText name = "Pelmora" + ToDecimalText(date.year()) + TwoDigits(date.month()) +
                         TwoDigits(date.day()) + ".csv";
    // Latin-1 is enough because the name holds only ASCII letters, digits and a dot.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

GbkText HeaderLine() {
    static const GbkText header = Gbk("记录时间,设定电压,设定电流,输出电压,输出电流") + kLineEnd;
    return header;
}

GbkText RecordLine(const QTime& timeOfDay, const LogReadings& readings) {
    // LogReadings has no set current, so the third column holds a single space, which keeps both
    // output values under their headings.
    return TimeText(timeOfDay) + "," + ReplaceFirst(readings.设定值, "V", "") + ", ," +
           ReplaceFirst(readings.编辑框3, "V", "") + "," + ReplaceFirst(readings.编辑框4, "A", "") +
           kLineEnd;
}

}  // namespace pelmora
