// The installation log: log.txt in the program folder, one line per event,
// each ended by CR LF, always appended. It lives beside the programs rather
// than in whatever folder the installer happened to start us from.
#pragma once

#include <string>

namespace qh::setup {

class InstallLog {
 public:
  // program_folder ends with '/'.
  explicit InstallLog(const std::string& program_folder);

  // Appends the text and CR LF, creating the file when needed; a failure to
  // write is ignored, as a log must never stop an installation.
  void Write(const std::string& text) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qh::setup
