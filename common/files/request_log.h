// The access log: one plain-text file per calendar day, logs/ddmm.log under the
// program folder, appended to one line at a time and never read back.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace qh {

// What a log line says about one HTTP request.
struct LogRequest {
  std::string address;  // the client's dotted address
  std::string referer;  // the Referer header as received; empty when absent
  std::string user;     // the Basic user name; empty when absent
  std::string method;   // the request method (written in upper case)
  std::string path;     // the decoded request path, without query
};

// Appends one HTTP line to logs/ddmm.log under ProgramFolder(); creates the
// folder (also when it was deleted while running). Throws std::runtime_error
// when the line cannot be written.
void WriteRequestLog(const LogRequest& request, std::string_view status);
// Appends one FTP line ("-" as the second field, where an HTTP line has the
// referrer); command is "RETR" or "STOR".
void WriteFtpLog(const std::string& address, const std::string& user, std::string_view command,
                 const std::string& path, std::string_view status);
// Tests fix the clock: the function returns the local time to use (nullptr
// restores the real clock).
void SetLogClock(std::function<std::time_t()> clock);

}  // namespace qh
