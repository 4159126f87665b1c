// The files of a published folder as archive entries: the folder's tree, or a
// chosen few of its names, each opened through ConfinedPath so that a link
// leading out of the folder is skipped, in the order people read names.
// Never packed: hidden names (a leading '.'), thumbnails and thumbs.db,
// templates (.htt, which the site runs and never sends as they are), the
// saver's temporary files, and the program folder itself should it lie
// below the published one. Sockets, pipes and devices are skipped unopened.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/folders/confined_path.h"
#include "server/zip/zip_stream.h"

namespace qh::zip {

// True for a name that an archive may hold.
bool IsPackedName(std::string_view name);
// True for a name whose file is packed with deflate (text of any kind).
bool IsDeflatedName(std::string_view name);

class FolderEntries : public EntrySource {
 public:
  // Everything below folder; with chosen names, those of folder only (a
  // chosen folder brings its tree). Names that are not plain are dropped.
  enum class Depth { kTree, kTopOnly };
  explicit FolderEntries(ConfinedPath folder, std::vector<std::string> chosen = {},
                         Depth depth = Depth::kTree);

  bool Next(SourceEntry& entry) override;

 private:
  struct Level {
    ConfinedPath folder;
    std::string prefix;  // the folder's name in the archive, with its '/'; empty at the top
    std::vector<std::string> names;
    std::size_t next = 0;
    std::pair<dev_t, ino_t> id{};
  };

  // Opens the named entry of the top level; true when it gave an entry.
  bool Take(Level& level, const std::string& name, SourceEntry& entry);
  bool EntersFolder(const Level& level, const std::string& name, FileHandle file,
                    const struct stat& info);

  std::vector<Level> levels_;
  std::pair<dev_t, ino_t> program_folder_{};
  Depth depth_ = Depth::kTree;
};

}  // namespace qh::zip
