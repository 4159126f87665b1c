/*
 * Turns the caller and the folder and file names a request carries into checked store paths, and
 * decides access. IdentifyCaller builds the Caller, ResolveFolder or TargetFolder picks a board or
 * a personal folder under msg/, FileInFolder joins a checked name onto it, and the Can checks
 * judge that folder with the same Caller.
 */
#include "plugins/notes/notes_access.h"

#include "common/access/access_rules.h"

namespace qh::notes {

namespace {

constexpr std::string_view kCounterFile = "_settings.txt";

StoreFolder MakeFolder(std::string_view name, const MessageBoard* board,
                       const std::string& program_folder) {
  return StoreFolder{std::string(name), program_folder + "msg/" + std::string(name) + "/", board};
}

// A user name that can be a personal folder: a plain name that is no board.
bool IsPersonalFolderName(std::string_view name) {
  // Board folders such as _public begin with '_', so a user name starting with it gets no personal
  // folder.
  return IsPlainStoreName(name) && name.front() != '_';
}

const MessageBoard* BoardForTarget(std::string_view send_to) {
  const std::string target = AsciiLower(send_to);
  if (target == "all") return FindMessageBoard("_public");
  if (target == "friends") return FindMessageBoard("_friends");
  if (target == "family") return FindMessageBoard("_family");
  return nullptr;
}

}  // namespace

Caller IdentifyCaller(const NotesRequest& request) {
  Caller caller;
  if (request.user_name.empty()) return caller;
  // The host hands in the record of a user it signed in, and nobody else's.
  const std::string& record = request.signed_in_record;
  // Name and groups come from the record rather than the request, so the folder name follows the
  // stored value.
  if (record.empty() || !SameText(GetField(record, "user"), request.user_name)) return caller;
  caller.record = record;
  caller.name = GetField(record, "user");
  caller.signed_in = true;
  caller.is_admin = ContainsText(GetField(record, "groups"), "admin");
  return caller;
}

std::optional<StoreFolder> ResolveFolder(std::string_view argument, const Caller& caller,
                                         const std::string& program_folder) {
  // The size check keeps a lone "/" rather than emptying it into the caller's own folder.
  if (argument.size() > 1 && argument.back() == '/') argument.remove_suffix(1);
  if (const MessageBoard* board = FindMessageBoard(argument)) {
    return MakeFolder(board->folder, board, program_folder);
  }
  // Boards are tried first, so a board's name always means the board; empty or the caller's own
  // name gives the personal folder.
  if (!caller.signed_in || !IsPersonalFolderName(caller.name)) return std::nullopt;
  if (!argument.empty() && argument != caller.name) return std::nullopt;
  return MakeFolder(caller.name, nullptr, program_folder);
}

std::optional<StoreFolder> TargetFolder(std::string_view send_to, const NotesRequest& request) {
  if (const MessageBoard* board = BoardForTarget(send_to)) {
    return MakeFolder(board->folder, board, request.program_folder);
  }
  if (send_to.empty()) return std::nullopt;
  // The folder takes the record's stored user value, not the spelling that was sent.
  const std::string record = FindRecord(request.users, "user", send_to);
  const std::string name = GetField(record, "user");
  if (record.empty() || !IsPersonalFolderName(name)) return std::nullopt;
  return MakeFolder(name, nullptr, request.program_folder);
}

std::optional<std::string> FileInFolder(const StoreFolder& folder, std::string_view file) {
  // Refusing the counter file keeps any request from reading, replacing or deleting it.
  if (!IsPlainStoreName(file) || SameText(file, kCounterFile)) return std::nullopt;
  return folder.path + std::string(file);
}

bool CanRead(const StoreFolder& folder, const Caller& caller, const NotesRequest& request) {
  if (folder.board) return RuleAllowsSignedIn(caller.record, caller.name, folder.board->rule);
  return caller.signed_in && folder.name == caller.name;
}

bool CanPostTo(const StoreFolder& folder, const Caller& caller, const NotesRequest& request) {
  // A personal folder takes posts from anybody, signed in or not.
  return folder.board == nullptr || CanRead(folder, caller, request);
}

bool CanDelete(const StoreFolder& folder, const std::string& file_path, const Caller& caller,
               const NotesRequest& request) {
  if (!CanRead(folder, caller, request)) return false;
  // Past CanRead, a personal folder's caller is its owner, which is enough to delete.
  if (!folder.board || caller.is_admin) return true;
  // An upload's own first line is not an author: only a message names one.
  if (!IsMessageFileName(ExtractFileName(file_path))) return false;
  const std::string author = GetField(ReadMessageFile(file_path, false).header, "from");
  return caller.signed_in && !author.empty() && SameText(author, caller.name);
}

}  // namespace qh::notes
