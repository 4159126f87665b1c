#include "server/folders/spelling_on_disk.h"

#include <sys/stat.h>

namespace qh {

std::string SpellingOnDisk(const std::string& root, const std::string& file, LinkPolicy links) {
  struct stat st {};
  // The exact spelling almost always exists: one look, and the confined open
  // that follows judges where it leads.
  if (file.empty() || ::lstat(file.c_str(), &st) == 0) return file;
  const std::optional<ConfinedPath> path = ConfinedPath::Below(root, file, links);
  if (!path) return file;
  const ConfinedPath stored = path->AsStored();
  if (stored.segments() == path->segments()) return file;
  std::string spelled = stored.Full();
  if (file.back() == '/') spelled += '/';
  return spelled;
}

}  // namespace qh
