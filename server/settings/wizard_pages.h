// Which request paths the forms editor's pages (var/wizard.edits.txt) may
// answer, decided once per table: most requests match none, and learn so
// without reading a record.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/records/records.h"

namespace qh {

class WizardUrls {
 public:
  WizardUrls() = default;
  explicit WizardUrls(const RecordTable& pages);

  // True when a page's url selects the path: the url itself, or the url
  // followed by '-' and a key.
  bool Selects(std::string_view path) const;

 private:
  std::unordered_set<std::string> urls_;
  // The urls' first segments ("/cmd/"): a path that begins with none of them
  // is selected by no page, which most requests learn from this alone.
  std::vector<std::string> first_segments_;
};

// The same test for one page's url.
bool UrlSelects(std::string_view url, std::string_view path);

}  // namespace qh
