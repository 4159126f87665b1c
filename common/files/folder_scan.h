// The folder scan behind every listing page: one TFileList entry per directory
// entry, with a caption read from the file itself.
#pragma once

#include <string>
#include <string_view>

#include "common/files/file_list.h"

namespace qh {

// Appends one entry per directory entry of folder, in natural name order
// (NaturalNameLess: "img2" before "img10", case ignored; "." and ".." skipped). filter: "" or a run of extensions with their dots, compared without
// regard to case; an entry passes when its extension occurs anywhere in the
// filter, and a folder also when the filter holds ".dir" (so ".d" passes too).
// Captions: the ID3v1 lines "artist\r\nalbum\r\ntitle\r\n" for music, else the
// document title (when read_titles is set), else the name. read_titles=false is
// the plug-ins' scan. A folder that cannot be read adds nothing. Always true.
bool ScanFolder(TFileList& list, std::string_view filter, const std::string& folder,
                std::string_view prefix, bool read_titles = true);

// True when the entry passes the filter (already upper-cased, not empty).
bool PassesFilter(std::string_view upper_filter, std::string_view name, bool is_folder);

}  // namespace qh
