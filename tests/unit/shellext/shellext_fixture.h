// A temporary program folder whose stand-in setup program records how it was
// started, registered as the machine's program folder; and a way to run a
// program to its end and read what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_folder_test.h"

namespace qh::test {

// Runs argv[0] (a path) to its end with stdout and stderr into `output`; returns
// its exit status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::string& cwd = "");

class StandInSetupTest : public TempFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The program folder holding the stand-in qhsetup.
  std::string AppDir() const { return Path("app"); }
  // The argument vectors (after the program name) of the starts recorded so far,
  // keyed by process id; waits until `count` have come or a few seconds passed.
  std::vector<std::pair<int, std::vector<std::string>>> WaitForCalls(size_t count) const;
  // Makes a folder below the temporary folder and returns its path.
  std::string Folder(const std::string& name) const;
};

}  // namespace qh::test
