#include "server/ftp/command_filter.h"

#include "common/records/records.h"
#include "server/ftp/virtual_path.h"

namespace qh::ftp {

namespace {

bool OneOf(std::string_view verb, std::initializer_list<std::string_view> list) {
  for (std::string_view v : list)
    if (v == verb) return true;
  return false;
}

// "-al", and for listings any bare option letters ("-a", "-la"): listing
// options, which this server ignores, not a folder name.
bool IsListOption(std::string_view verb, std::string_view parameter) {
  if (SameText(parameter, "-al")) return true;
  if (!OneOf(verb, {"LIST", "NLST", "MLSD"}) || parameter.size() < 2 || parameter[0] != '-') return false;
  for (char c : parameter.substr(1))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// The current folder without its closing '\' and without its last name:
// \music\rock\ gives \music, \music\ gives an empty text.
std::string FolderAbove(std::string_view current) {
  std::string folder(current);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  size_t slash = folder.rfind('\\');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

}  // namespace

bool PassesUnchanged(std::string_view verb) {
  // The first line are the commands of old; the second are the newer ones
  // whose parameter is not a path either (EPRT's address would not survive
  // being made a path).
  return OneOf(verb, {"PORT", "XPWD", "PWD", "USER", "PASS", "TYPE", "SYST", "QUIT", "REST", "ABOR",
                      "PASV", "NOOP", "MODE", "OVER", "STRU",
                      "EPRT", "EPSV", "FEAT", "OPTS", "HELP", "STAT", "ALLO"});
}

std::optional<std::string> AbsoluteParameter(std::string_view verb, std::string_view current,
                                             std::string_view parameter) {
  std::string param = IsListOption(verb, parameter) ? std::string() : std::string(parameter);
  for (char& c : param)
    if (c == '/') c = '\\';
  std::string path;
  if (param.rfind("..", 0) == 0) {
    path = FolderAbove(current) + param.substr(2);
    if (path.empty()) path = "\\";
  } else if (param.rfind('.', 0) == 0) {
    path = std::string(current) + param.substr(1);
  } else if (param.rfind('\\', 0) == 0) {
    path = param;
  } else {
    path = std::string(current) + param;
  }
  if (path.size() > kMaxVirtualPath) return std::nullopt;
  return NormalizeVirtualPath(path);
}

FtpNeed RequiredAccess(std::string_view verb) {
  if (OneOf(verb, {"DELE", "MKD", "RMD", "XMKD", "XRMD"})) return FtpNeed::Full;
  if (OneOf(verb, {"STOR", "RNTO", "APPE", "STOU"})) return FtpNeed::Upload;
  if (OneOf(verb, {"CWD", "CDUP"})) return FtpNeed::DownloadOrUpload;
  if (OneOf(verb, {"RETR", "LIST", "NLST", "SIZE", "RNFR", "MDTM", "MLSD", "MLST"})) return FtpNeed::Download;
  return FtpNeed::Nothing;
}

}  // namespace qh::ftp
