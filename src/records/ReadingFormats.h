#pragma once

// A reading as the three output formats write it: a table for a person, one JSON object,
// or CSV lines under a header. An unread value is empty in CSV and null in JSON.

#include <string>
#include <vector>

#include "master/Reading.h"
#include "records/ReadingColumns.h"

namespace pelmora::ctl {

std::string ReadingTable(const Reading& reading);
// A JSON object stands alone (a line of a log, an MQTT message): it always names its unit.
std::string ReadingJson(const Reading& reading);
std::vector<std::string> ReadingCsvHeader(UnitColumn unitColumn = UnitColumn::Omitted);
std::vector<std::string> ReadingCsvFields(const Reading& reading,
                                          UnitColumn unitColumn = UnitColumn::Omitted);

}  // namespace pelmora::ctl
