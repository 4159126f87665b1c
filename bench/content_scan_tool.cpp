// Scans one folder as a disk, as the content wizard's search does, and prints
// how many folders it read and what it found. Driver of bench/content_scan.sh.
// Usage: qh_content_scan <folder>   one folder as a disk, no system places
//        qh_content_scan --drives   every local disk, as the wizard searches
#include <chrono>
#include <cstdio>
#include <string>

#include "setup/content/auto_publish.h"
#include "setup/content/local_mounts.h"
#include "setup/content/scan_progress.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder> | --drives\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  const bool drives = what == "--drives";
  qh::TAutoPublish finder(drives ? qh::SystemPlaces::ForThisMachine() : qh::SystemPlaces{});
  qh::ScanControl control;
  finder.SetControl(&control);
  const auto start = std::chrono::steady_clock::now();
  if (drives)
    finder.ScanFixedDrives();
  else
    finder.ScanRoots({what});
  finder.SortResults();
  const auto ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "folders %llu findings %zu albums %zu music %zu libraries %zu websites %zu webpages %zu ms "
      "%.1f\n",
      static_cast<unsigned long long>(control.Snapshot().folders), finder.RawFindings().size(),
      finder.Albums.size(), finder.MusicLibraries.size(), finder.Libraries.size(),
      finder.WebSites.size(), finder.WebPages.size(), ms);
  if (drives) {
    for (const std::string& root : qh::LocalScanRoots()) std::printf("disk %s\n", root.c_str());
    for (const qh::Finding& f : finder.RawFindings()) std::printf("%s\n", f.Text().c_str());
  }
  return 0;
}
