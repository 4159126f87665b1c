/*
 * Builds the texts the setup windows show and send. It reads language files and the build record
 * from the program folder and looks up captions in a language table. It also composes the error
 * report message and address, and the version text that names this program in requests.
 */
#include "setup/core/dialog_text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/records/record_file.h"
#include "common/support/language.h"
#include "server/http/url.h"

namespace qh::setup {

std::string Caption(const RecordTable& language, const std::string& key) {
  // "**" is added only when no record has the key as its name; a record with empty text still
  // gives that text.
  if (FindRecordIndex(language, "name", key) < 0) return "**" + key;
  return LangText(language, key);
}

std::string QuietText(const RecordTable& language, const std::string& key) {
  return LangText(language, key);
}

std::vector<std::string> LanguageNames(const std::string& program_folder) {
  std::vector<std::string> names;
  const std::string folder = program_folder + "lang/";
  // A folder that cannot be opened gives an empty list.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* d = ::readdir(dir)) {
      std::string name = d->d_name;
      struct stat st {};
      // Dot names are skipped, and so is anything that stat does not show as a regular file.
      // Because stat follows links, a link to a regular file is listed.
      if (name.empty() || name[0] == '.' || ::stat((folder + name).c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool LoadLanguageFile(const std::string& program_folder, const std::string& name,
                      RecordTable& table) {
  // Cleared first, so a rejected name also leaves the table empty.
  table.clear();
  // Rejects names that could leave the lang folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos)
    return false;
  return LoadRecordList(program_folder + "lang/" + name, table);
}

std::string ReadBuildRecord(const std::string& program_folder) {
  RecordTable lines;
  // A missing or empty build.txt gives empty text.
  if (!LoadRecordList(program_folder + "build.txt", lines) || lines.empty()) return "";
  return lines[0];
}

std::string ErrorReportText(const std::string& text) {
  return "An Unhandled Error occurred during installation: " + text +
         ". Click OK to allow this error to be reported to the Quality Program team.";
}

std::string ErrorReportAddress(const std::string& build_record, const std::string& text,
                               const std::string& helper) {
  std::string base = GetField(build_record, "errorreport");
  if (base.empty()) return "";
  while (base.ends_with('/')) base.pop_back();
  return base + "/help/nms.formmail.pl?recipient=" +
         EncodeQueryValue(GetField(build_record, "supportmail")) +
         "&redirect=%2Fhelp%2Fquality2.html&realname=installer&subject=Installer%20Error&query=" +
         EncodeQueryValue(text) + "&helper=" + EncodeQueryValue(helper);
}

std::string VersionText(const std::string& build_record, const std::string& proxy) {
  // For example, build id 42 and proxy "1" give "OS" followed by the system name, then
  // "VER42PRX1".
  return "OS" + WindowsVersionName() + "VER" + GetField(build_record, "id") + "PRX" + proxy;
}

}  // namespace qh::setup
