// The listing of a personal folder or of the shared boards, newest first.
#pragma once

#include <string>
#include <string_view>

#include "plugins/notes/notes_access.h"
#include "plugins/notes/notes_call.h"

namespace qh::notes {

// The listing page for command "plist.<start>-<count>" at listing_address (the
// address the command ends). shared == "shared" lists the boards the caller may
// read; anything else the caller's personal folder (none for a visitor).
std::string ListingPage(const NotesRequest& request, const Caller& caller, std::string_view command,
                        std::string_view listing_address, std::string_view shared);

}  // namespace qh::notes
