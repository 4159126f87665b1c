// Places where people other than the owner put files: the notes board's store
// (msg/ under the program folder) and every FTP folder that takes uploads. A
// file there may hold anything a visitor chose, so it is sent inert and never
// run as a template, whichever web folder or plug-in it is reached through.
#pragma once

#include <string>

#include "common/records/records.h"

namespace qh {

// True when path, its links resolved, lies inside the message store or inside
// the directory of an FTP folder of type upload or fullaccess (ftp_folders:
// the FTP folder table). A web folder that lies inside such a directory, or
// holds it, is reached by uploads too and is judged by the file's own place.
bool IsVisitorWritable(const RecordTable& ftp_folders, const std::string& path);

}  // namespace qh
