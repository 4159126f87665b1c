// The server settings the wizard reads and changes: one field of the first
// {const=<section>} record of settings/system.db.txt. A missing file reads as
// empty; a change creates it. The caller asks the server to reload afterwards.
#pragma once

#include <string>

#include "setup/core/site_admin.h"

namespace qh::setup {

// The field, or `def` when the file, the record or the field is missing.
std::string GetSystemSetting(const std::string& program_folder, const std::string& section,
                             const std::string& key, const std::string& def);
// Sets the field (line breaks stored as %0D and %0A) in place of the first
// record of the section, or in a new record appended to the file, and saves
// at once, by the route of setup/core/site_admin.h. Not ok when the change
// was not saved; the text then says why.
SiteChangeResult UpdateSystemSetting(const std::string& program_folder, const std::string& section,
                                     const std::string& key, const std::string& value);

}  // namespace qh::setup
