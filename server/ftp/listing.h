// Folder listings: the Unix long format that clients parse (LIST), bare names
// (NLST) and machine facts (MLSD).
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

#include "server/ftp/confined_path.h"
#include "server/ftp/ftp_site.h"

namespace qh::ftp {

// The listing of a folder (or of a single file), every line ended by CR LF.
// False when the path names nothing that can be listed.
bool BuildListing(const ConfinedPath& path, ListingKind kind, std::time_t now, std::string& out);
// One line of a real entry.
std::string EntryLine(ListingKind kind, std::string_view name, const struct stat& st, std::time_t now);
// The line of an FTP folder added to the root's listing: for the long format
// the folder mode, owner and group "ftp", the year where the size stands and
// the present time, exactly as clients of this server have always seen it.
std::string VirtualFolderLine(ListingKind kind, std::string_view name, std::time_t now);
// "YYYYMMDDHHMMSS" in UTC, as MDTM and MLSD give times.
std::string MachineTime(std::time_t t);

}  // namespace qh::ftp
