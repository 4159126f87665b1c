#include "server/plugins/plugin_document.h"

#include <algorithm>

#include "common/files/app_path.h"

namespace qh {

namespace {

// Fields a returned record may not change.
constexpr std::string_view kRightsFields[] = {"user", "password", "groups", "enabled"};

// The first {key=...} field of the record as it is written; empty when none.
std::string RawField(std::string_view record, std::string_view key) {
  const size_t at = FindText(record, "{" + std::string(key) + "=");
  if (at == std::string_view::npos) return {};
  const size_t close = record.find('}', at);
  return std::string(record.substr(at, close == std::string_view::npos ? std::string_view::npos : close + 1 - at));
}

// Puts the stored field in place of the record's first one of that key (or
// at its end) and drops any other of that key, which a reader might take.
void KeepStoredField(std::string& record, std::string_view key, const std::string& stored_field) {
  const std::string opening = "{" + std::string(key) + "=";
  size_t first = FindText(record, opening);
  if (first == std::string::npos) first = record.size();
  for (size_t at = FindText(record, opening); at != std::string::npos; at = FindText(record, opening, at)) {
    const size_t close = record.find('}', at);
    record.erase(at, close == std::string::npos ? std::string::npos : close + 1 - at);
  }
  record.insert(std::min(first, record.size()), stored_field);
}

}  // namespace

std::vector<std::string> PluginDocumentRoots(const std::string& plugin_folder,
                                             const RecordTable& virtual_folders,
                                             const std::string& program_folder) {
  std::vector<std::string> roots{plugin_folder};
  for (const std::string& record : virtual_folders) {
    const std::string directory = GetField(record, "directory");
    if (!directory.empty()) roots.push_back(ExpandAppPath(directory + "\\"));
  }
  roots.push_back(program_folder + "usr/");
  roots.push_back(program_folder + "msg/");
  return roots;
}

std::optional<ConfinedPath> PluginDocument(const std::vector<std::string>& roots,
                                           const std::string& document_path) {
  for (const std::string& root : roots)
    if (auto path = ConfinedPath::Below(root, document_path)) return path;
  return std::nullopt;
}

std::optional<std::string> UserRecordToTake(const std::string& signed_in_record, const std::string& returned) {
  if (signed_in_record.empty() || returned.empty()) return std::nullopt;
  if (!SameText(GetField(returned, "user"), GetField(signed_in_record, "user"))) return std::nullopt;
  std::string record = returned;
  for (std::string_view key : kRightsFields) KeepStoredField(record, key, RawField(signed_in_record, key));
  return record;
}

}  // namespace qh
