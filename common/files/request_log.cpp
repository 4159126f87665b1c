#include "common/files/request_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/files/app_path.h"
#include "common/files/private_mode.h"
#include "common/records/records.h"

namespace qh {

namespace {

std::function<std::time_t()>& LogClock() {
  static std::function<std::time_t()> clock;
  return clock;
}

std::tm LocalNow() {
  std::time_t now = LogClock() ? LogClock()() : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Folder and file of the day; the folder is made again whenever it is missing.
std::string LogFilePath(const std::tm& now) {
  std::string folder = ProgramFolder() + "logs";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ThrowErrno("cannot create", folder);
  char name[32];
  std::snprintf(name, sizeof name, "/%02d%02d.log", now.tm_mday, now.tm_mon + 1);
  return folder + name;
}

// "hh:nn:ss dd/mm/yyyy"
std::string TimeField(const std::tm& now) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d %02d/%02d/%04d", now.tm_hour, now.tm_min,
                now.tm_sec, now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
  return text;
}

// Request paths, referrers and user names come from visitors: a control byte
// (a CR LF above all) would let them forge lines, and a double quote would end
// the quoted request early, so such bytes are written as %XX, and so are the
// bytes of also.
std::string CleanField(std::string_view text, std::string_view also = {}) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '"' || also.find(static_cast<char>(c)) != std::string_view::npos) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The referrer and the user name stand between spaces without quotes: a space
// inside one (a user "ann smith") would shift every later field, so spaces are
// written %20, and '%' itself %25 so that the text reads back unchanged.
std::string UnquotedField(std::string_view text) { return CleanField(text, " %"); }

std::string_view TrimLeadingSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// address, second field, user, time, "method path", status - one space apart.
std::string BuildLine(std::string_view address, std::string_view second, std::string_view user,
                      const std::tm& now, std::string_view method, std::string_view path,
                      std::string_view status) {
  std::string line = CleanField(address);
  line += ' ';
  line += CleanField(second);
  line += ' ';
  line += UnquotedField(user);
  line += ' ';
  line += TimeField(now);
  line += " \"";
  line += CleanField(AsciiUpper(method));
  line += ' ';
  line += CleanField(path);
  line += "\" ";
  line += CleanField(status);
  line += "\r\n";
  return line;
}

// One open, one write, one close per line: nothing is buffered, and O_APPEND
// keeps a line whole even if another process appends to the same file.
void AppendLine(const std::tm& now, const std::string& line) {
  std::string path = LogFilePath(now);
  // Visitors' addresses and names: no more open than the logs folder.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                  ModeWithinFolder(ProgramFolder() + "logs", 0644));
  if (fd < 0) ThrowErrno("cannot open", path);
  ssize_t written = ::write(fd, line.data(), line.size());
  int write_errno = errno;
  ::close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    errno = written < 0 ? write_errno : ENOSPC;
    ThrowErrno("cannot write", path);
  }
}

}  // namespace

void WriteRequestLog(const LogRequest& request, std::string_view status) {
  std::tm now = LocalNow();
  // Cleaned here with its spaces; BuildLine's own pass then finds nothing to change.
  const std::string referer = UnquotedField(TrimLeadingSpaces(request.referer));
  AppendLine(now, BuildLine(request.address, referer, request.user, now, request.method,
                            request.path, status));
}

void WriteFtpLog(const std::string& address, const std::string& user, std::string_view command,
                 const std::string& path, std::string_view status) {
  std::tm now = LocalNow();
  AppendLine(now, BuildLine(address, "-", user, now, command, path, status));
}

void SetLogClock(std::function<std::time_t()> clock) { LogClock() = std::move(clock); }

}  // namespace qh
