// The texts of the setup windows: language files, the build record, the
// error report.
#pragma once

#include <string>
#include <vector>

#include "common/records/records.h"

namespace qh::setup {

// A caption by key; a missing key shows as "**" and the key, so that it is noticed.
std::string Caption(const RecordTable& language, const std::string& key);
// The network test's texts: a missing key gives empty text.
std::string QuietText(const RecordTable& language, const std::string& key);

// The names of the language files in <program folder>lang/, sorted by name.
std::vector<std::string> LanguageNames(const std::string& program_folder);
// Loads lang/<name>; a name that is not a plain file name, or a file that
// cannot be read, leaves the table empty. False then.
bool LoadLanguageFile(const std::string& program_folder, const std::string& name,
                      RecordTable& table);

// The first line of build.txt (fields id and description); empty when missing.
std::string ReadBuildRecord(const std::string& program_folder);

// "An Unhandled Error occurred during installation: <text>. Click OK ..."
std::string ErrorReportText(const std::string& text);
// The address of the error report, or empty text when the build record names
// no report address (field errorreport; the mailbox is field supportmail).
// Every value is encoded as a query value.
std::string ErrorReportAddress(const std::string& build_record, const std::string& text,
                               const std::string& helper);

// "OS" + system name + "VER" + build id + "PRX" + proxy: how requests name this program.
std::string VersionText(const std::string& build_record, const std::string& proxy);

}  // namespace qh::setup
