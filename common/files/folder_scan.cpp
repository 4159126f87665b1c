#include "common/files/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "common/files/app_path.h"
#include "common/files/document_title.h"
#include "common/files/mp3_info.h"
#include "common/files/partial_names.h"
#include "common/records/records.h"

namespace qh {
namespace {

// What stays the same for every entry of one scan.
struct ScanContext {
  int folder_fd = -1;        // the open folder; entries are looked up relative to it
  std::string entry_path;    // folder with a trailing '/', the entry name appended per file
  size_t folder_length = 0;  // length of the folder part of entry_path
  std::string upper_filter;  // the filter in upper case, or empty for every entry
  std::string prefix;        // put in front of each name
  bool titles = false;       // titles are wanted and the file system can hold them
};

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

// The exact path first; a stored path with other letter case or backslashes
// second. opened is the path that was opened.
int OpenFolder(const std::string& folder, std::string& opened) {
  opened = folder;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || folder.empty()) return fd;
  opened = ResolveCase(NormalizeSeparators(folder));
  return ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Follows symbolic links, so a linked folder lists as a folder; a dangling link
// is described by the link itself.
bool StatEntry(int folder_fd, const char* name, struct statx& sx) {
  if (::statx(folder_fd, name, AT_NO_AUTOMOUNT, kStatMask, &sx) == 0) return true;
  return ::statx(folder_fd, name, AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, kStatMask, &sx) == 0;
}

// Music by the old rule: the lower-cased extension occurs inside ".mp3.mpeg".
bool IsMusicName(std::string_view name) {
  std::string ext = AsciiLower(ExtractFileExt(name));
  return !ext.empty() && std::string_view(".mp3.mpeg").find(ext) != std::string_view::npos;
}

std::string MusicCaption(const ScanContext& ctx, const char* name, int64_t size) {
  TMP3Info info;
  if (!info.ReadAt(ctx.folder_fd, name, size)) return name;
  return info.Artist() + "\r\n" + info.Album() + "\r\n" + info.Title() + "\r\n";
}

std::string TitleCaption(ScanContext& ctx, const char* name) {
  ctx.entry_path.resize(ctx.folder_length);
  ctx.entry_path += name;
  std::string title;
  if (ReadTextAttribute(ctx.entry_path, kTitleAttribute, title) && !title.empty()) return title;
  return name;
}

std::string Caption(ScanContext& ctx, const char* name, const struct statx& sx) {
  if (!S_ISREG(sx.stx_mode)) return name;
  if (IsMusicName(name)) return MusicCaption(ctx, name, static_cast<int64_t>(sx.stx_size));
  if (ctx.titles) return TitleCaption(ctx, name);
  return name;
}

// Birth time where the file system keeps one, else the last change of the contents.
int64_t CreationTime(const struct statx& sx) {
  if (sx.stx_mask & STATX_BTIME) return sx.stx_btime.tv_sec;
  return sx.stx_mtime.tv_sec;
}

int64_t ToTwoSecondSteps(int64_t seconds) {
  return seconds - (((seconds % 2) + 2) % 2);
}

FileEntry MakeEntry(ScanContext& ctx, const char* name, const struct statx& sx) {
  FileEntry entry;
  entry.name = name;
  entry.description = Caption(ctx, name, sx);
  entry.prefixed_name = ctx.prefix + entry.name;
  entry.prefix = ctx.prefix;
  entry.is_folder = S_ISDIR(sx.stx_mode);
  // Sizes are 32-bit values in listings; folders have none.
  entry.size = entry.is_folder ? 0 : static_cast<int64_t>(sx.stx_size);
  entry.modified = ToTwoSecondSteps(CreationTime(sx));
  entry.read_only = (sx.stx_mode & 0222) == 0;
  return entry;
}

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A name read from the directory, with the type the directory gives it.
struct ListedName {
  std::string name;
  unsigned char type = DT_UNKNOWN;
};

// Adds one directory entry when it passes the filter. The file type from the
// directory itself spares a stat call for entries the filter drops.
void ScanEntry(ScanContext& ctx, const ListedName& de, TFileList& list) {
  struct statx sx {};
  bool have_stat = false;
  if (!ctx.upper_filter.empty()) {
    bool is_folder = de.type == DT_DIR;
    if (de.type == DT_UNKNOWN || de.type == DT_LNK) {
      if (!StatEntry(ctx.folder_fd, de.name.c_str(), sx)) return;
      have_stat = true;
      is_folder = S_ISDIR(sx.stx_mode);
    }
    if (!PassesFilter(ctx.upper_filter, de.name, is_folder)) return;
  }
  // An entry that vanished since the folder was read is left out.
  if (!have_stat && !StatEntry(ctx.folder_fd, de.name.c_str(), sx)) return;
  list.Add(MakeEntry(ctx, de.name.c_str(), sx));
}

// One attribute query on the folder decides for all of its files.
bool FolderHoldsTitles(int folder_fd) {
  return ::fgetxattr(folder_fd, kTitleAttribute, nullptr, 0) >= 0 || errno == ENODATA;
}

}  // namespace

bool PassesFilter(std::string_view upper_filter, std::string_view name, bool is_folder) {
  std::string ext = AsciiUpper(ExtractFileExt(name));
  if (!ext.empty() && upper_filter.find(ext) != std::string_view::npos) return true;
  return is_folder && upper_filter.find(".DIR") != std::string_view::npos;
}

bool ScanFolder(TFileList& list, std::string_view filter, const std::string& folder,
                std::string_view prefix, bool read_titles) {
  std::string opened;
  int fd = OpenFolder(folder, opened);
  if (fd < 0) return true;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return true;
  }
  ScanContext ctx;
  ctx.folder_fd = fd;
  ctx.entry_path = opened.back() == '/' ? opened : opened + '/';
  ctx.folder_length = ctx.entry_path.size();
  ctx.upper_filter = AsciiUpper(filter);
  ctx.prefix = std::string(prefix);
  ctx.titles = read_titles && FolderHoldsTitles(fd);
  // The directory's own order is a hash order on most file systems: entries
  // are listed in the order people read names instead.
  std::vector<ListedName> names;
  while (const struct dirent* de = ::readdir(dir)) {
    if (!IsDotOrDotDot(de->d_name) && !IsPartialFileName(de->d_name)) names.push_back({de->d_name, de->d_type});
  }
  std::sort(names.begin(), names.end(),
            [](const ListedName& a, const ListedName& b) { return NaturalNameLess(a.name, b.name); });
  for (const ListedName& name : names) ScanEntry(ctx, name, list);
  ::closedir(dir);
  return true;
}

}  // namespace qh
