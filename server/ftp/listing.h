// Folder listings: the Unix long format that clients parse (LIST), bare names
// (NLST) and machine facts (MLSD, and MLST for one path).
//
// Security: a listing shows only what a client could also reach. Entries are
// read through the folder's descriptor; a symbolic link is shown (as what it
// points to) only when it resolves beneath the folder's root, so a link to
// /etc reveals neither the size nor the date of anything outside.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

#include "server/folders/confined_path.h"
#include "server/ftp/ftp_site.h"

namespace qh::ftp {

// The facts that MLSD and MLST give; OPTS MLST chooses among them.
struct MachineFacts {
  bool type = true;
  bool size = true;
  bool modify = true;
};
// The facts as FEAT offers them, a star after each chosen one: "type*;size*;modify*;".
std::string FactsFeature(const MachineFacts& chosen);
// The facts an OPTS MLST list names ("type;modify;"); names not offered are
// left out, and an empty list chooses none.
MachineFacts ChooseFacts(std::string_view list);
// The chosen facts as OPTS MLST answers them: "type;modify;".
std::string ChosenFacts(const MachineFacts& chosen);
// The chosen facts of one entry: "type=file;size=5;modify=20261213163450;".
std::string FactsOf(const struct stat& st, const MachineFacts& chosen);
// The facts of the path itself (MLST); false when it names nothing listable.
bool PathFacts(const ConfinedPath& path, const MachineFacts& chosen, std::string& out);

// The listing of a folder (or of a single file), every line ended by CR LF.
// False when the path names nothing that can be listed.
bool BuildListing(const ConfinedPath& path, ListingKind kind, std::time_t now, std::string& out,
                  const MachineFacts& facts = {});
// One line of a real entry.
std::string EntryLine(ListingKind kind, std::string_view name, const struct stat& st, std::time_t now,
                      const MachineFacts& facts = {});
// The line of an FTP folder added to the root's listing: a folder of mode
// rwxrwxrwx, owner and group "ftp", size 0, dated now, in the columns of the
// real entries so that clients read each field where they expect it.
std::string VirtualFolderLine(ListingKind kind, std::string_view name, std::time_t now,
                              const MachineFacts& facts = {});
// "YYYYMMDDHHMMSS" in UTC, as MDTM and MLSD give times.
std::string MachineTime(std::time_t t);

}  // namespace qh::ftp
