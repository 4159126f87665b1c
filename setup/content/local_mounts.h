// The mounted local file systems: where the content scan starts. Pseudo file
// systems (proc, sysfs, tmpfs, cgroup, ...), network and FUSE file systems,
// overlays, disc images and snaps are left out, and so is a second mount of a
// tree that another mount already shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qh {

struct MountEntry {
  std::string device;       // "major:minor" of the file system
  std::string root;         // the folder of the file system that is mounted
  std::string mount_point;  // where it is mounted
  std::string fs_type;      // "ext4", "vfat", ...
};

// The entries of a mountinfo text (the format of /proc/self/mountinfo), with
// the escapes of mount points (\040 for a space, ...) undone.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// True for file-system types that keep files on a local disk.
bool IsLocalDiskType(std::string_view fs_type);

// The mount points to scan from the entries: local disk types only, and of
// several mounts that show the same tree of one file system (a bind mount),
// only the one with the shortest mount point. A mount whose tree lies inside a
// tree already kept (a bind mount of a sub-folder) is left out too.
std::vector<std::string> LocalScanRoots(const std::vector<MountEntry>& mounts);

// LocalScanRoots of /proc/self/mountinfo.
std::vector<std::string> LocalScanRoots();

}  // namespace qh
