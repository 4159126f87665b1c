/*
 * Pure string work on virtual paths: normalising, turning a path into a folder path and back, and
 * shaping paths for replies, with no file system access.
 */
#include "server/ftp/virtual_path.h"

#include <vector>

namespace qh::ftp {

std::string NormalizeVirtualPath(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    // A .. at the root drops nothing, so the path is clamped there.
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string out = "\\";
  for (size_t i = 0; i < names.size(); ++i) {
    out += names[i];
    if (i + 1 < names.size()) out += '\\';
  }
  const bool folder = !path.empty() && (path.back() == '\\' || path.back() == '/');
  if (folder && !names.empty()) out += '\\';
  return out;
}

std::string AsFolder(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

std::string ParentFolder(std::string_view folder) {
  std::string path = AsFolder(folder);
  if (path == "\\") return path;
  path.pop_back();
  return path.substr(0, path.rfind('\\') + 1);
}

std::string DisplayPath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "/" : out;
}

std::string QuotedPath(std::string_view display_path) {
  std::string out = "\"";
  for (char c : display_path) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string LastName(std::string_view path) {
  size_t slash = path.find_last_of('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qh::ftp
