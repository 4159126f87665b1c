/*
 * Keeps a file holding a process id, through which another program can find and signal a running
 * server. PidInFile reads the number and SameFile compares two paths by device and inode. The
 * public functions combine the two, so a number counts only when that process's executable is the
 * given program. When /proc/<pid>/exe cannot be read, the outside view falls back to the first
 * command-line argument.
 */
#include "platform/pid_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "common/records/record_file.h"

namespace qh::platform {

namespace {

int PidInFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) return 0;
  long pid = 0;
  std::size_t digits = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    // More than 9 digits is rejected, so the value stays within int range (at most 999999999).
    if (++digits > 9) return 0;
    pid = pid * 10 + (c - '0');
  }
  // 0 is also the "none" answer. A pid of 1 (init) is refused, and 0 would address the caller's
  // own process group in kill.
  return pid > 1 ? static_cast<int>(pid) : 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

bool WritePidFile(const std::string& path) {
  return WriteFileAtomically(path, std::to_string(::getpid()) + "\n");
}

void RemoveOwnPidFile(const std::string& path) {
  // The file is unlinked only when it names this very process.
  if (PidInFile(path) == ::getpid()) ::unlink(path.c_str());
}

int LivePidFromFile(const std::string& path, const std::string& program) {
  const int pid = PidInFile(path);
  if (pid == 0) return 0;
  return SameFile("/proc/" + std::to_string(pid) + "/exe", program) ? pid : 0;
}

int LivePidSeenFromOutside(const std::string& path, const std::string& program) {
  const int pid = PidInFile(path);
  if (pid == 0) return 0;
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  struct stat st {};
  // Only a permission refusal turns to cmdline; on success, or on any other failure, the exe link
  // decides.
  if (::stat(exe.c_str(), &st) == 0 || errno != EACCES) return SameFile(exe, program) ? pid : 0;
  std::string arguments;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", arguments)) return 0;
  // cmdline separates arguments with NUL bytes, so the text before the first one is argv[0].
  return SameFile(arguments.substr(0, arguments.find('\0')), program) ? pid : 0;
}

bool SignalPidFile(const std::string& path, const std::string& program, int signal_number) {
  const int pid = LivePidFromFile(path, program);
  return pid != 0 && ::kill(pid, signal_number) == 0;
}

}  // namespace qh::platform
