#pragma once

// A reading as the three output formats write it: a table for a person, one JSON object,
// or CSV lines under a header. An unread value is empty in CSV and null in JSON.

#include <string>
#include <vector>

#include "ctl/Reading.h"

namespace pelmora::ctl {

std::string ReadingTable(const Reading& reading);
std::string ReadingJson(const Reading& reading);
std::vector<std::string> ReadingCsvHeader();
std::vector<std::string> ReadingCsvFields(const Reading& reading);

}  // namespace pelmora::ctl
