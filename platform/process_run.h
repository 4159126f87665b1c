// Runs another program with an argument vector (never through a shell) and
// collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace qh::platform {

struct ProcessResult {
  int start_error = 0;  // errno when the program could not be started, else 0
  int exit_status = -1; // its exit status; -1 when it did not exit normally
  std::string out;      // standard output
  std::string err;      // standard error
  bool Succeeded() const { return start_error == 0 && exit_status == 0; }
};

// Runs argv[0] (looked up on PATH when it holds no '/') and waits for it.
ProcessResult RunProgram(const std::vector<std::string>& argv);

// Starts argv[0] detached from this process (its own session, output discarded)
// and returns at once; errno of the failed start, else 0.
int StartDetached(const std::vector<std::string>& argv);

}  // namespace qh::platform
