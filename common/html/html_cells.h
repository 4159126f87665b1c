// The table cells of a folder page: one for a sub-folder, one for a file.
//
// Folder and file names and descriptions come from the disk and from file
// metadata, so they are HTML-escaped where they show and address-escaped
// (EscapeAddress), together with the folder address, where they form a link.
// The font prefix and the captions are the owner's and are inserted as given.
#pragma once

#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

// <TD><center><IMAGE SRC="\styles\folder.gif"><A HREF="address/name/plist.0-10"><DIV>prefix name<A></center><TD>
std::string FolderCell(std::string_view address, std::string_view name, std::string_view prefix);

// One cell for a file: a picture cell with thumbnail and view links (and the
// title-edit link when edit is set), a sound cell with player and download
// links, a video cell (its thumbnail under a play mark, opening the player
// pop-up, and a download link), or an icon cell chosen by the file's extension.
std::string FileCell(const RecordTable& captions, std::string_view address,
                     std::string_view file_name, std::string_view description, std::string_view prefix, bool edit);

// The name as a cell shows it: its first 11 characters and ".." when it is
// longer. Characters are UTF-8 code points, so a name is never cut inside one.
std::string ShortFileName(std::string_view name);

// The icon of a file that is neither a picture nor a sound, by its lower-cased
// extension ("misc.gif" when no list holds it).
std::string FileIconFor(std::string_view lower_ext);

// True for the pictures of phones and cameras of today that albums show
// besides the older formats: ".heic", ".heif", ".webp", ".avif" (the
// lower-cased extension with its dot, matched whole).
bool IsPhonePicture(std::string_view lower_ext);

}  // namespace qh
