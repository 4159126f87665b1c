/*
 * Indexes the forms editor's page urls. The constructor fills a set of urls and a list of their
 * distinct first segments. Selects first rejects any path that begins with none of those segments.
 * Otherwise it accepts an exact url, or a url followed by '-'. UrlSelects makes the same test
 * against one url.
 */
#include "server/settings/wizard_pages.h"

#include <algorithm>

namespace qh {

namespace {

std::string_view FirstSegment(std::string_view url) {
  // The search starts at 1 to skip the leading '/'; "/cmd/edit" gives "/cmd/", and a url without a
  // second '/' is returned whole.
  const size_t slash = url.find('/', 1);
  return slash == std::string_view::npos ? url : url.substr(0, slash + 1);
}

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

WizardUrls::WizardUrls(const RecordTable& pages) {
  for (const std::string& page : pages) {
    std::string url = GetField(page, "url");
    if (url.empty()) continue;
    const std::string_view first = FirstSegment(url);
    // A linear search keeps each segment once; the list stays short.
    if (std::find(first_segments_.begin(), first_segments_.end(), first) == first_segments_.end())
      first_segments_.emplace_back(first);
    urls_.insert(std::move(url));
  }
}

bool WizardUrls::Selects(std::string_view path) const {
  if (std::none_of(first_segments_.begin(), first_segments_.end(),
                   [&](const std::string& first) { return BeginsWith(path, first); }))
    return false;
  std::string key(path);
  if (urls_.count(key)) return true;
  // Each '-' may end a url that is followed by a key.
  for (size_t dash = path.find('-'); dash != std::string_view::npos; dash = path.find('-', dash + 1)) {
    key.assign(path.substr(0, dash));
    if (urls_.count(key)) return true;
  }
  return false;
}

bool UrlSelects(std::string_view url, std::string_view path) {
  if (url.empty()) return false;
  return path == url || (path.size() > url.size() && path.substr(0, url.size()) == url &&
                         path[url.size()] == '-');
}

}  // namespace qh
