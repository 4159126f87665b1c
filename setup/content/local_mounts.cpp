/*
 * Finds the mount points where a content scan of local disks should start. ParseMountInfo turns
 * mountinfo text into MountEntry values, and the LocalScanRoots overload taking entries filters
 * them by type and drops mounts that only repeat a tree already kept. The overload without
 * arguments reads the live table of this process and passes its text through both steps. Nothing
 * is cached between calls, so each call reflects the mounts at that moment.
 */
#include "setup/content/local_mounts.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace qh {

namespace {

// Compared exactly and case-sensitively with the type field of mountinfo; any type missing here is
// treated as not local.
constexpr std::array kLocalDiskTypes{
    "ext2",  "ext3", "ext4",  "xfs",     "btrfs", "f2fs",    "jfs", "reiserfs", "vfat",  "msdos",
    "exfat", "ntfs", "ntfs3", "fuseblk", "hfs",   "hfsplus", "zfs", "bcachefs", "nilfs2"};

// Undoes the octal escapes (\040 space, \011 tab, \012 newline, \134 backslash).
std::string Unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded; any other backslash is copied as
    // it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // Three octal digits give the byte value, for example "040" gives 0*64 + 4*8 + 0 = 32, a
        // space.
        out +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        // Skips the three digits; the loop's own increment then moves past the last of them.
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsBelowOrSame(const std::string& path, const std::string& tree) {
  // A root of "/" holds every tree of its file system.
  if (tree == "/") return true;
  // The prefix must end at a '/', so "/data2" is not taken to lie below "/data".
  return path == tree || (path.size() > tree.size() && path.compare(0, tree.size(), tree) == 0 &&
                          path[tree.size()] == '/');
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source
    // super-options
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point, options, field;
    // Lines with fewer than six leading fields are skipped.
    if (!(fields >> id >> parent >> device >> root >> mount_point >> options)) continue;
    // Skips the optional fields, whose number varies, up to the "-" separator.
    while (fields >> field && field != "-") {
    }
    std::string fs_type;
    // A line with no separator, or nothing after it, is skipped.
    if (field != "-" || !(fields >> fs_type)) continue;
    // The device number is kept as written, since only the root and the mount point carry escapes;
    // the source and super options are not kept.
    mounts.push_back({device, Unescape(root), Unescape(mount_point), fs_type});
  }
  return mounts;
}

bool IsLocalDiskType(std::string_view fs_type) {
  return std::find(kLocalDiskTypes.begin(), kLocalDiskTypes.end(), fs_type) !=
         kLocalDiskTypes.end();
}

std::vector<std::string> LocalScanRoots(const std::vector<MountEntry>& mounts) {
  std::vector<const MountEntry*> local;
  for (const MountEntry& m : mounts)
    if (IsLocalDiskType(m.fs_type)) local.push_back(&m);
  // Widest trees first, and of equal trees the shortest mount point, so that a
  // kept mount always comes before the mounts that repeat it.
  std::stable_sort(local.begin(), local.end(), [](const MountEntry* a, const MountEntry* b) {
    // Sorting by root length puts "/" before any sub-folder of the same file system, so a
    // whole-disk mount is kept before its bind mounts are checked.
    if (a->root.size() != b->root.size()) return a->root.size() < b->root.size();
    return a->mount_point.size() < b->mount_point.size();
  });
  std::vector<const MountEntry*> kept;
  for (const MountEntry* m : local) {
    bool repeats = std::any_of(kept.begin(), kept.end(), [&](const MountEntry* k) {
      // For example, with 8:1 root "/" kept at "/", an entry 8:1 root "/srv/a" mounted at "/mnt/a"
      // repeats it and is dropped.
      return k->device == m->device && IsBelowOrSame(m->root, k->root);
    });
    if (!repeats) kept.push_back(m);
  }
  std::vector<std::string> roots;
  for (const MountEntry* m : kept) roots.push_back(m->mount_point);
  // Returned in plain string order, not in the order of the sort above.
  std::sort(roots.begin(), roots.end());
  return roots;
}

std::vector<std::string> LocalScanRoots() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  // A file that cannot be read gives empty text and so no roots.
  text << in.rdbuf();
  return LocalScanRoots(ParseMountInfo(text.str()));
}

}  // namespace qh
