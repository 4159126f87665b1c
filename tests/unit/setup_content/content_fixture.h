// Small folder trees for the content search: a temporary folder, helpers that
// fill folders with named files, and a finder whose program folder lies inside
// the temporary folder (the real system places would rule out /tmp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "setup/content/auto_publish.h"
#include "support/temp_folder_test.h"

namespace qh::test {

class ContentTreeTest : public TempFolderTest {
 protected:
  // The fixture's own system places: only a program folder of its own.
  SystemPlaces Places() const { return SystemPlaces{{Path("program")}}; }

  // Makes the folder (and its parents) and returns its path.
  std::string Folder(const std::string& name) const {
    std::filesystem::create_directories(dir_ / name);
    return Path(name);
  }
  // Makes the folder with these empty files in it; returns its path.
  std::string Files(const std::string& folder, const std::vector<std::string>& names) const {
    for (const std::string& name : names) Write(folder + "/" + name, "");
    return Folder(folder);
  }
  // Makes the folder with `count` files named <stem><i><ext>; returns its path.
  std::string Numbered(const std::string& folder, int count, const std::string& ext,
                       const std::string& stem = "f") const {
    for (int i = 0; i < count; ++i) Write(folder + "/" + stem + std::to_string(i) + ext, "");
    return Folder(folder);
  }

  // The raw findings of a scan of the temporary folder as a disk, as texts,
  // with the temporary folder written as "~".
  std::vector<std::string> ScanTexts(TAutoPublish& finder) const {
    finder.ClearResults();
    finder.ScanRoots({dir_.string()});
    finder.SortResults();
    std::vector<std::string> texts;
    for (const Finding& f : finder.RawFindings()) texts.push_back(Short(f.Text()));
    return texts;
  }
  // The paths with the temporary folder written as "~".
  std::vector<std::string> Short(const std::vector<std::string>& paths) const {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(Short(p));
    return out;
  }
  std::string Short(std::string text) const {
    const std::string root = dir_.string();
    size_t at = text.find(root);
    if (at != std::string::npos) text.replace(at, root.size(), "~");
    return text;
  }
};

}  // namespace qh::test
