/*
 * Checks IsScannablePath, which decides whether the scan may look inside a path, against the
 * SystemPlaces built for this machine from a program folder, and the reading of mount tables that
 * gives the scan's starting folders. ParseMountInfo reads text in the mountinfo format and
 * LocalScanRoots keeps only local disks, each disk tree once.
 */
#include "setup/content/system_places.h"

#include <gtest/gtest.h>

#include "setup/content/local_mounts.h"

namespace qh {
namespace {

TEST(SystemPlacesTest, WhatTheScanMayLookInto) {
  // The program folder is passed with its trailing slash; it and every path under it are expected
  // to be off limits.
  const SystemPlaces places = SystemPlaces::ForThisMachine("/home/ann/quillhaven/");
  struct Case {
    const char* path;
    bool scannable;
  };
  const Case cases[] = {
      {"/home/ann/Pictures/", true},
      {"/home/ann/Pictures", true},  // asks about /home/ann/
      {"/usr", true},                // asks about "/": /usr itself may be classified...
      {"/usr/", false},              // ...but not looked into
      {"/usr/share/backgrounds/", false},
      {"/usr2/", true},
      {"/var/lib/", false},
      {"/var/www/", true},
      {"/proc/", false},
      {"/home/ann/quillhaven/", false},  // the program folder
      {"/home/ann/quillhaven/www/", false},
      {"/home/ann/Java Projects/", false},  // letter case ignored for the words
      {"/home/ann/games/plugins/", false},
      {"/home/ann/.cache/thumbnails/", false},
      {"/home/ann/.cache", true},  // asks about /home/ann/
      {"/media/ann/Windows/Program Files/", false},
      {"/media/ann/Windows/Program Files (x86)/", false},
      {"/media/ann/Windows/Program Files/Foo/", true},
      {"/media/ann/Windows/Documents and Settings/ann/Local Settings/", false},
      {"/media/ann/Data/RECYCLER/", false},
  };
  // A path without a trailing slash is judged by its parent folder, which is why a system folder's
  // own name can still be classified.
  for (const Case& c : cases) EXPECT_EQ(IsScannablePath(c.path, places), c.scannable) << c.path;
}

TEST(LocalMountsTest, OnlyLocalDisksEachTreeOnce) {
  const char* mountinfo =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
      "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
      "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "29 28 254:1 / /boot/efi rw,relatime shared:2 - vfat /dev/vda1 rw\n"
      "30 28 0:40 /@home /home rw,relatime - btrfs /dev/vdb rw\n"
      "31 28 0:40 /@data /srv/data rw,relatime - btrfs /dev/vdb rw\n"
      "32 28 254:0 / /mnt/again rw,relatime - ext4 /dev/vda rw\n"
      "33 28 254:0 /home/ann/Pictures /srv/pics rw,relatime - ext4 /dev/vda rw\n"
      "34 28 0:40 /@home/ann /mnt/ann rw,relatime - btrfs /dev/vdb rw\n"
      "35 28 8:17 / /media/ann/My\\040Disk rw,nosuid - exfat /dev/sdb1 rw\n"
      "36 28 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
      "37 28 0:51 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
      "38 28 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
      "garbage line\n";
  // Dropped are the proc, sysfs, tmpfs, network, overlay and squashfs mounts, the garbage line,
  // and /mnt/again, /srv/pics and /mnt/ann, whose roots lie inside trees already kept on the same
  // device; /srv/data stays because its root is a separate subvolume, not inside @home. \040 is
  // the escaped blank, and the roots are expected in sorted order.
  const std::vector<std::string> expected = {"/", "/boot/efi", "/home", "/media/ann/My Disk",
                                             "/srv/data"};
  EXPECT_EQ(LocalScanRoots(ParseMountInfo(mountinfo)), expected);
  // /boot/efi is a disk, but a system place: its scan stops at once.
  EXPECT_FALSE(IsScannablePath("/boot/efi/", SystemPlaces::ForThisMachine("/opt/qh/")));
}

}  // namespace
}  // namespace qh
