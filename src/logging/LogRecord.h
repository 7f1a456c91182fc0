#pragma once

// The lines of the daily log file and the file's name, as GBK bytes.

#include <QDate>
#include <QString>
#include <QTime>

#include "text/GbkText.h"

namespace pelmora {

// The texts the window shows at the moment of a record.
struct LogReadings {
    GbkText 设定值;
    GbkText 编辑框3;  // output voltage
    GbkText 编辑框4;  // output current
};

// Which of a record's texts are what the load sent recently enough to be written; a text that
// is not is left empty.
struct FreshTexts {
    bool 设定值 = false;
    bool measured = false;  // 编辑框3 and 编辑框4, from one reply
};

// PelmoraYYYYMMDD.csv, month and day with two digits so that two dates never share a name.
QString DailyLogFileName(const QDate& date);

// Both lines end in CR LF.
GbkText HeaderLine();
GbkText RecordLine(const QTime& timeOfDay, const LogReadings& readings);

}  // namespace pelmora
