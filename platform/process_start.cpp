#include "platform/process_start.h"

#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace qh::platform {

StartResult StartProgram(const std::vector<std::string>& argv) {
  if (argv.empty()) return {0, EINVAL};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn reports a program that cannot be executed as its own error.
  int rc = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) return {0, rc};
  return {pid, 0};
}

}  // namespace qh::platform
