#include "server/zip/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/records/records.h"
#include "server/folders/scan_cache.h"

namespace qh::zip {

namespace {

// Folders nested deeper than this are left out: a tree that deep is more
// likely a loop of links than anything a person keeps.
constexpr std::size_t kMaxDepth = 32;

constexpr std::array kDeflatedExtensions = {
    ".txt", ".text", ".htm", ".html", ".xhtml", ".css", ".js", ".json", ".xml", ".svg",
    ".csv", ".tsv", ".md", ".log", ".ini", ".cfg", ".conf", ".srt", ".sub", ".vtt",
    ".m3u", ".m3u8", ".pls", ".cue", ".nfo", ".rtf", ".tex", ".yaml", ".yml", ".c",
    ".h", ".cpp", ".py", ".sh", ".bmp", ".wav", ".tif", ".tiff"};

std::pair<dev_t, ino_t> IdOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// The names of an open folder that an archive may hold, in reading order.
std::vector<std::string> PackedNames(FileHandle folder) {
  std::vector<std::string> names;
  // The listing takes a descriptor of its own and closes it.
  const int copy = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
  DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
  if (!listing) {
    if (copy >= 0) ::close(copy);
    return names;
  }
  while (const dirent* item = ::readdir(listing))
    if (IsPackedName(item->d_name)) names.emplace_back(item->d_name);
  ::closedir(listing);
  std::sort(names.begin(), names.end(), NaturalNameLess);
  return names;
}

}  // namespace

bool IsPackedName(std::string_view name) {
  if (name.empty() || name.front() == '.' || !IsPlainName(name)) return false;
  if (!IsAlbumItem(name)) return false;
  const std::string lower = AsciiLower(name);
  return !lower.ends_with(".htt") && lower.find(".qhsave.") == std::string::npos;
}

bool IsDeflatedName(std::string_view name) {
  const std::string lower = AsciiLower(name);
  return std::any_of(kDeflatedExtensions.begin(), kDeflatedExtensions.end(),
                     [&](const char* extension) { return lower.ends_with(extension); });
}

FolderEntries::FolderEntries(ConfinedPath folder, std::vector<std::string> chosen, Depth depth)
    : depth_(depth) {
  struct stat info{};
  if (::stat(ProgramFolder().c_str(), &info) == 0) program_folder_ = IdOf(info);
  FileHandle top = folder.Open(O_RDONLY | O_DIRECTORY);
  if (!top || ::fstat(top.get(), &info) != 0) return;
  Level level{folder, {}, {}, 0, IdOf(info)};
  if (chosen.empty()) {
    level.names = PackedNames(std::move(top));
  } else {
    for (std::string& name : chosen)
      if (IsPackedName(name) && std::find(level.names.begin(), level.names.end(), name) == level.names.end())
        level.names.push_back(std::move(name));
  }
  levels_.push_back(std::move(level));
}

bool FolderEntries::Next(SourceEntry& entry) {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next >= level.names.size()) {
      levels_.pop_back();
      continue;
    }
    const std::string name = level.names[level.next++];
    if (Take(level, name, entry)) return true;
  }
  return false;
}

// A name that cannot be opened inside the folder (gone, unreadable, a link
// that leads out) is left out, as the folder's pages leave out what they cannot read.
bool FolderEntries::Take(Level& level, const std::string& name, SourceEntry& entry) {
  const auto path = level.folder.Child(name);
  if (!path) return false;
  // Without O_NONBLOCK opening a pipe would wait for a writer.
  FileHandle file = path->Open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat info{};
  if (!file || ::fstat(file.get(), &info) != 0) return false;
  const std::string archived = level.prefix + name;
  if (S_ISDIR(info.st_mode)) {
    if (!EntersFolder(level, archived, std::move(file), info)) return false;
    entry = SourceEntry{};
    entry.name = archived;
    entry.folder = true;
    entry.modified = info.st_mtime;
    return true;
  }
  if (!S_ISREG(info.st_mode)) return false;
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  entry = SourceEntry{};
  entry.name = archived;
  entry.file = std::move(file);
  entry.size = static_cast<std::uint64_t>(info.st_size);
  entry.modified = info.st_mtime;
  entry.deflate = IsDeflatedName(name);
  return true;
}

// A folder is entered unless it is the program folder, one of the folders it
// lies in (a link back up), or too deep.
bool FolderEntries::EntersFolder(const Level& level, const std::string& archived, FileHandle file,
                                 const struct stat& info) {
  const auto id = IdOf(info);
  if (id == program_folder_ || levels_.size() >= kMaxDepth) return false;
  // A listing of the top alone shows the folder without looking inside it.
  if (depth_ == Depth::kTopOnly) return true;
  for (const Level& above : levels_)
    if (above.id == id) return false;
  auto folder = level.folder.Child(archived.substr(level.prefix.size()));
  Level inner{std::move(*folder), archived + "/", PackedNames(std::move(file)), 0, id};
  // level may move when the stack grows: it is not used after this.
  levels_.push_back(std::move(inner));
  return true;
}

}  // namespace qh::zip
