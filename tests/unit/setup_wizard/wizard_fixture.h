// A program folder of the wizard's own in a temporary folder: settings,
// language and styles, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "common/records/record_file.h"

namespace qh::setup::test {

class ProgramFolder {
 public:
  ProgramFolder() {
    char pattern[] = "/tmp/qh-wizard-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~ProgramFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The folder, ending with '/'.
  std::string path() const { return dir_.string() + "/"; }
  void Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(dir_ / relative);
  }
  std::string Read(const std::string& relative) const {
    std::string bytes;
    ReadWholeFile((dir_ / relative).string(), bytes);
    return bytes;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace qh::setup::test
