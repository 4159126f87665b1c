// The check of settings/system.db.txt before the server takes it: a line that
// is not a record, a record stored twice, a port that is not one and an
// address this machine does not have. A file with any of these is refused
// whole, at start and on reload, rather than read with defaults that would
// open the server wider than its owner asked.
#pragma once

#include <string>
#include <vector>

#include "common/records/records.h"

namespace qh {

struct SettingsProblem {
  size_t line = 0;    // 1-based line number in the file
  std::string field;  // the field (or record) at fault
  std::string text;   // what is wrong, in words for the owner
};

// Every problem of the file's lines, in line order; empty when the file can be used.
std::vector<SettingsProblem> CheckSettingsLines(const RecordTable& lines);

// The problems as lines "FILE line N, field F: text".
std::string DescribeSettingsProblems(const std::string& file, const std::vector<SettingsProblem>& problems);

}  // namespace qh
