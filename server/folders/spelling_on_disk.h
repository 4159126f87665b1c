// The spelling on disk of a file a client named: stored names are matched
// without regard to letter case, inside the folder the client may reach.
#pragma once

#include <string>

#include "server/folders/confined_path.h"

namespace qh {

// file (written below root, as the program built it) as it is spelled on
// disk: itself when that name exists, else with each missing name replaced by
// the entry that matches it without regard to case, looked for through the
// confined walk of ConfinedPath::AsStored under links, so that no spelling is
// chosen behind a link that leads out of root. Names that match nothing keep
// the spelling given (a thumbnail still to make); a trailing '/' stays.
std::string SpellingOnDisk(const std::string& root, const std::string& file, LinkPolicy links);

}  // namespace qh
