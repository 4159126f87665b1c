// The message store of the notes board: msg/ under the program folder, with the
// boards _friends, _family and _public and one personal folder per user.
//
// A message file is a header record, CR LF, the body, CR LF. A file (message or
// upload) that nobody has opened yet carries the unread mark: no write
// permission bits at all. The service and the notes plug-in both read the store
// through these functions, so both see it the same way.
#pragma once

#include <string>
#include <string_view>

#include "common/files/app_path.h"

namespace qh {

// A shared board: its folder under msg/, its fixed access rule and the prefix
// its entries carry in listings.
struct MessageBoard {
  std::string_view folder;  // "_friends", "_family", "_public"
  std::string_view rule;    // an access rule record
  std::string_view prefix;  // "_friends/", ...
};

// The boards in listing order: friends, family, public.
inline constexpr MessageBoard kMessageBoards[] = {
    {"_friends", "{default=deny}{groups=admin-family-friends}", "_friends/"},
    {"_family", "{default=deny}{groups=admin-family}", "_family/"},
    {"_public", "{default=allow}{groups=guest}", "_public/"},
};

// The board whose folder is exactly name, or nullptr.
const MessageBoard* FindMessageBoard(std::string_view name);

// True when name can stand for one file or folder inside a folder: not empty,
// no '/', '\', control character or DEL, not beginning with '.'.
bool IsPlainStoreName(std::string_view name);

// True when the name's last eight characters are ".xix.jpg", ".x32.jpg" or
// ".x64.jpg", compared as they are.
bool IsThumbnailName(std::string_view name);

// True when name is one the board gives messages: X or Z, six digits or
// more, ".txt" (or ".bin"), letters in either case. Only such files are read
// as messages; an upload is never stored under such a name, so no upload can
// pose as a message with a `from` of its own choosing.
bool IsMessageFileName(std::string_view name);

// The header and body of a message file.
struct MessageText {
  std::string header;  // every byte before the first CR
  std::string body;    // after the CR (and one LF), less the file's last byte
};

// Reads a message file. The header is every byte before the first CR; a file
// without a CR gives all but its last byte as header. With with_body, the byte
// after the CR is skipped when it is LF and the body runs to the end less the
// file's last byte (so a stored body comes back with a trailing CR). A file
// that cannot be read gives an empty header and body.
MessageText ReadMessageFile(const std::string& path, bool with_body);

// The file a listing entry names: prefixed_name is the entry's name with its
// board prefix ("_family/X000001.txt") or without one (the personal folder of
// user_name). The name is URL-decoded first. Empty when the file name or the
// user name is not a plain name, so no entry can lead outside its folder.
std::string MessageFolderPath(std::string_view prefixed_name, std::string_view user_name,
                              const std::string& program_folder = ProgramFolder());

// The unread mark. IsUnread is false for a file that does not exist.
bool IsUnread(const std::string& path);
// Takes every write bit away; false when the file cannot be changed.
bool SetUnreadMark(const std::string& path);
// Gives the owner the write bit back; false when the file cannot be changed.
bool ClearUnreadMark(const std::string& path);

}  // namespace qh
