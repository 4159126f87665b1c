// The message store as the service's own pages show it: the newest item a
// user may read, and the number of unread items in the user's own folder.
#pragma once

#include <string>
#include <string_view>

#include "common/support/random_letters.h"
#include "common/records/records.h"
#include "common/support/language.h"

namespace qh {

// The plug-in folder of the notes board that writes the store and answers its
// addresses (/mobilemsg/index, /mobilemsg/<board>/<file>).
inline constexpr std::string_view kMessageBoardFolder = "mobilemsg";

// Who asks and how the summary looks.
struct SummaryRequest {
  std::string user_name;     // the name as presented; may be anyone's
  std::string password;      // as presented
  std::string own_folder;    // the signed-in user's name; empty unless the password was verified
  const RecordTable* users = nullptr;
  std::string font;          // style section "message", key "font"
  std::string bgcolor;       // style section "message", key "bgcolor"
  bool board_installed = false;  // the notes board's library is loaded
  std::string program_folder;    // ends with '/'
  const RecordTable* captions = nullptr;  // the request's language table

  std::string Caption(std::string_view key) const;
};

// The summary of the newest entry among the user's own folder and the boards
// the user may read. Visitor text (sender, title, file name) is escaped.
std::string NewestMessageSummary(const SummaryRequest& request, const RandomDraw& draw);

// "<IMAGE SRC=..." border="0">" for a file: its thumbnail for a picture, else
// the icon of its kind. address and name must already be address-encoded.
std::string FileIcon(std::string_view address, std::string_view name);

// The number of files with the unread mark directly in msg/<user>; 0 for an
// empty or unsafe name.
int UnreadMessageCount(std::string_view user_name, const std::string& program_folder);
// The caption for that count: "No new messages" or "New messages [n]  ".
std::string UnreadMessageText(const RecordTable& captions, int count);

}  // namespace qh
