// The {upload=} field of a virtual folder's record: the users, by name or by
// group, who may write into the folder (through WebDAV and the browser's
// uploads). Nobody when the field is missing.
#pragma once

#include <string_view>

namespace qh {

// True when a folder record's upload field names the user or one of his
// groups: items apart by '-', ',' or spaces, each matched whole (a user name
// without regard to ASCII case).
bool UploadFieldNames(std::string_view folder_record, std::string_view user_record,
                      std::string_view user_name);

// True when the user record's groups hold the group, matched whole.
bool InGroup(std::string_view user_record, std::string_view group);

}  // namespace qh
