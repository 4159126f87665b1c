/*
 * Appends lines to log.txt in the program folder, opening and closing the file on every write so
 * that no handle is held between calls.
 */
#include "setup/core/install_log.h"

#include <fcntl.h>
#include <unistd.h>

namespace qh::setup {

InstallLog::InstallLog(const std::string& program_folder) : path_(program_folder + "log.txt") {}

void InstallLog::Write(const std::string& text) const {
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = text + "\r\n";
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace qh::setup
