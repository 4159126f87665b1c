// Who is asking and what they may reach in the message store.
//
// Every folder and file name a request carries is checked here before it
// becomes a path: a folder is one of the three boards or the caller's own
// personal folder (password verified), a file a plain name inside it. Nothing
// a visitor sends is ever joined into a path unchecked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/messages/message_store.h"
#include "plugins/notes/notes_call.h"

namespace qh::notes {

// The caller after the password check.
struct Caller {
  std::string name;        // the stored `user` value when signed in, else empty
  std::string record;      // the user record when signed in, else empty
  bool signed_in = false;  // a known, enabled user whose password was verified
  bool is_admin = false;   // signed in and a member of admin
};

// Looks the request's user up in the lent user table and verifies the password.
Caller IdentifyCaller(const NotesRequest& request);

// A folder of the store.
struct StoreFolder {
  std::string name;                     // the folder under msg/
  std::string path;                     // its full path, with a trailing '/'
  const MessageBoard* board = nullptr;  // nullptr for a personal folder
};

// The folder a `folder` argument names: a board (a trailing '/' allowed, as
// listings write it), or the caller's own name; empty means the caller's own
// folder. nullopt for anything else, and for a personal folder of a caller who
// is not signed in.
std::optional<StoreFolder> ResolveFolder(std::string_view argument, const Caller& caller,
                                         const std::string& program_folder);

// The folder a message or upload is sent to: all, friends or family (ASCII case
// ignored) for the boards, otherwise the personal folder of a user of the user
// table. nullopt for an unknown user or a name that cannot be a folder.
std::optional<StoreFolder> TargetFolder(std::string_view send_to, const NotesRequest& request);

// The full path of a file argument inside the folder; nullopt unless it is a
// plain name (and not the counter file).
std::optional<std::string> FileInFolder(const StoreFolder& folder, std::string_view file);

// Reading: a board by its rule, a personal folder by its signed-in owner.
bool CanRead(const StoreFolder& folder, const Caller& caller, const NotesRequest& request);
// Posting to a board needs its rule as reading does; anyone may write to a user.
bool CanPostTo(const StoreFolder& folder, const Caller& caller, const NotesRequest& request);
// Deleting: the owner of a personal folder; on a board, its author (the
// message's `from`) or an administrator, provided they may read the board.
bool CanDelete(const StoreFolder& folder, const std::string& file_path, const Caller& caller,
               const NotesRequest& request);

}  // namespace qh::notes
