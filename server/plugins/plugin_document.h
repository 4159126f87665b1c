// What a plug-in may hand back: the document it names, confined to the
// folders it may serve from, and the user record it changed, for the signed-in
// user only and without the fields that decide rights.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/records/records.h"
#include "server/folders/confined_path.h"

namespace qh {

// The folders a plug-in's documents may lie in: its own folder, every
// published folder, and the program folder's usr/ (the site's user pages)
// and msg/ (the notes board's store). Never settings/, var/, logs/ or the
// rest of the program folder.
std::vector<std::string> PluginDocumentRoots(const std::string& plugin_folder,
                                             const RecordTable& virtual_folders,
                                             const std::string& program_folder);

// The document, as a path below the first of roots it is written under;
// nothing when it lies under none of them or climbs out with "..". Its links
// are judged when it is opened (ConfinedPath::Open).
std::optional<ConfinedPath> PluginDocument(const std::vector<std::string>& roots,
                                           const std::string& document_path);

// The record to store for a record a plug-in returned, or nothing. Only the
// signed-in user's own record is taken (signed_in_record: that user's stored
// record; empty for a visitor, who has none to change), and its password,
// groups and enabled fields keep their stored values: a plug-in, or a value a
// client slipped into one of its fields, never changes another account or
// anybody's rights.
std::optional<std::string> UserRecordToTake(const std::string& signed_in_record,
                                            const std::string& returned);

}  // namespace qh
