// Starting another program, the way a file manager starts one: no shell, no waiting.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qh::platform {

// A started process, or the errno of the failed start (pid is then 0).
struct StartResult {
  pid_t pid = 0;
  int error = 0;
};

// Starts argv[0] (a path, not looked up in PATH) with exactly these arguments and
// the current environment, and returns at once. Each argument reaches the program
// unchanged: blanks, quotes and shell characters mean nothing here.
StartResult StartProgram(const std::vector<std::string>& argv);

}  // namespace qh::platform
