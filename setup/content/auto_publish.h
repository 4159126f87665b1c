// Finds the folders worth publishing on the computer's local disks: picture
// albums, music folders, video libraries, web sites and saved web pages,
// judged from names, counts and folder structure alone.
//
// Paths keep their letter case: findings and results name folders exactly as
// the file system spells them, so that the published paths stay valid on a
// case-sensitive file system. Letter case is ignored only where names are
// compared with fixed texts: extensions, the index page names, the words that
// mark programs' data folders, and the page saved beside a folder
// ("Holiday_files" finds "holiday.htm" when no "Holiday.htm" exists).
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/content/folder_flags.h"
#include "setup/content/folder_listing.h"
#include "setup/content/scan_progress.h"
#include "setup/content/system_places.h"

namespace qh {

enum class FindingKind { Container, Pictures, Music, WebFolder, VideoLibrary, WebPage };

// One raw finding of a scan.
struct Finding {
  FindingKind kind;
  std::string path;  // the folder; for a web page, the page file
  int files = -1;    // entries of the folder that are not folders, when the scan read them
  int folders = -1;  // entries of the folder that are folders, likewise

  // The finding as a line of text: "cr:" (no space), "pc: ", "ms: ", "wf: ",
  // "lb: " or "wp: ", then the path.
  std::string Text() const;
};

class TAutoPublish {
 public:
  explicit TAutoPublish(SystemPlaces places = SystemPlaces::ForThisMachine());

  // The search depth N of IsLargeEnough; the wizard sets 6, 1 or 2.
  int MinimumSize = 2;

  // Lets a window follow the scan and cancel it (nullptr: nobody watches).
  void SetControl(ScanControl* control) { control_ = control; }

  // Empties the raw findings, the five result lists and the folders seen.
  void ClearResults();
  // Scans every mounted local file system (LocalScanRoots), none into another.
  void ScanFixedDrives();
  // Scans each folder as the root of a disk: the root itself is never a finding.
  void ScanRoots(const std::vector<std::string>& roots);
  // Fills the five result lists from the raw findings.
  void SortResults();

  // The folder flags of a folder (0 when it cannot be read).
  unsigned ClassifyFolder(const std::string& folder) const;
  // Scans the folders below `folder`, adding raw findings; true when every
  // entry of the folder is a sub-folder with a finding. Stays on the file
  // system of `folder`, enters no link and no folder twice.
  bool ScanFolder(const std::string& folder);
  // Adds at most one raw finding for the folder with these flags.
  bool RecordFolder(const std::string& folder, unsigned flags);
  // True when the scan may look into the folder part of the path (see IsScannablePath).
  bool IsScannable(std::string_view path) const { return IsScannablePath(path, places_); }
  // True when the folder is scannable and files + 5 x sub-folders > 5 x MinimumSize.
  bool IsLargeEnough(const std::string& folder) const;

  const std::vector<Finding>& RawFindings() const { return findings_; }

  std::vector<std::string> Libraries;       // video libraries and mixed containers
  std::vector<std::string> Albums;          // picture albums
  std::vector<std::string> MusicLibraries;  // music folders
  std::vector<std::string> WebSites;        // folders with an index page
  std::vector<std::string> WebPages;        // pages saved beside their folder

 private:
  bool Cancelled() const { return control_ && control_->Cancelled(); }
  bool ScanListing(const std::string& folder, const FolderListing& listing);
  bool RecordEntry(const std::string& parent, const std::string& name, unsigned flags,
                   const FolderListing& parent_listing, const FolderListing* own);
  bool IsLargeEnough(const Finding& finding) const;
  bool LargeEnoughCounts(const std::string& folder, int files, int folders) const;

  SystemPlaces places_;
  ScanControl* control_ = nullptr;
  std::vector<Finding> findings_;
  std::set<std::pair<dev_t, ino_t>> seen_;  // folders read by this scan
  dev_t device_ = 0;                        // the file system being scanned
};

// path + "/" + name, without doubling the '/' of the root.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace qh
