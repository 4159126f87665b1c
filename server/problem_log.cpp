/*
 * ReportProblem writes each message, prefixed with qhservice, to standard error and flushes it. It
 * then appends a timestamped copy to logs/server.log in the program folder. When that file cannot
 * be opened, only the error output gets the message.
 */
#include "server/problem_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/files/app_path.h"

namespace qh {

namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

void ReportProblem(const std::string& text) {
  std::fprintf(stderr, "qhservice: %s\n", text.c_str());
  std::fflush(stderr);
  const std::string path = ProgramFolder() + "logs/server.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return;
  const std::string line = Now() + " " + text + "\n";
  // A failed or short write is neither reported nor retried.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace qh
