// Scans one folder as a disk, as the content wizard's search does, and prints
// how many folders it read and what it found. Driver of bench/content_scan.sh.
// Usage: qh_content_scan <folder>
#include <chrono>
#include <cstdio>

#include "setup/content/auto_publish.h"
#include "setup/content/scan_progress.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  qh::TAutoPublish finder(qh::SystemPlaces{});
  qh::ScanControl control;
  finder.SetControl(&control);
  const auto start = std::chrono::steady_clock::now();
  finder.ScanRoots({argv[1]});
  finder.SortResults();
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("folders %llu findings %zu albums %zu music %zu libraries %zu websites %zu webpages %zu ms %.1f\n",
              static_cast<unsigned long long>(control.Snapshot().folders), finder.RawFindings().size(),
              finder.Albums.size(), finder.MusicLibraries.size(), finder.Libraries.size(),
              finder.WebSites.size(), finder.WebPages.size(), ms);
  return 0;
}
