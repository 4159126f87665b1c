// An address below /dav/: the published folder it names and the names below
// that folder, decoded and checked, never joined into a file name by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/folders/confined_path.h"
#include "server/settings/folder_table.h"

namespace qh {

inline constexpr std::string_view kDavPrefix = "/dav";

struct DavTarget {
  const VirtualFolder* folder = nullptr;  // nullptr: /dav/ itself, the list of folders
  std::string folder_name;                // as the address spelled it
  std::vector<std::string> names;         // decoded names below the folder

  bool IsTop() const { return folder == nullptr; }
  // The folder's own top: its directory.
  bool IsFolderRoot() const { return folder && names.empty(); }
  // The lock and property key: the folder's name in lower case, then the names.
  std::string Key() const;
  // The address, each name percent-encoded; a collection's ends in '/'.
  std::string Href(bool collection) const;
  // The file in the folder's directory, under its link policy.
  ConfinedPath Path() const;
  // The same target one name further down / one up.
  DavTarget Child(const std::string& name) const;
  DavTarget Parent() const;
};

// True for "/dav" and every path below "/dav/" (as sent, before decoding).
bool IsDavAddress(std::string_view raw_path);

enum class TargetProblem { kNone, kBadName, kNoFolder };

// The target of a raw path below /dav/ (percent-encoded as sent). kBadName: an
// unreadable escape, a NUL, a '\' or a ".." name; kNoFolder: no published
// folder of that name.
TargetProblem ReadDavTarget(const FolderTable& folders, std::string_view raw_path, DavTarget& target);

// The path part of a Destination or If address: "http://host/dav/..." or
// "/dav/..."; empty when it names another host's scheme form we cannot read.
std::string AddressPath(std::string_view address);

// A name percent-encoded for an address: every byte but unreserved ASCII.
std::string EncodeName(std::string_view name);

}  // namespace qh
