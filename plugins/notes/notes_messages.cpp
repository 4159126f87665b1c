// The message commands: delete, open, newupd, reply and new.
#include <unistd.h>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "plugins/notes/notes_commands.h"
#include "plugins/notes/notes_pages.h"
#include "plugins/notes/notes_store.h"

namespace qh::notes {

namespace {

constexpr const char* kStampFormat = "%H:%M %d %b %Y";
constexpr const char* kReadFormat = "%H:%M:%S %d %b %Y";
constexpr size_t kMaxColourLength = 20;

// The folder and file of a folder/file argument pair, when the caller may read
// them; the folder argument may be empty for the caller's own folder.
bool MessageTarget(const CallState& state, std::optional<StoreFolder>& folder, std::string& path) {
  folder = ResolveFolder(state.Argument("folder"), state.caller, state.request.program_folder);
  if (!folder || !CanRead(*folder, state.caller, state.request)) return false;
  const auto file = FileInFolder(*folder, state.Argument("file"));
  if (!file) return false;
  path = *file;
  return true;
}

// A magnet from a form: one of the six pictures, else one drawn at random.
std::string MagnetValue(std::string_view sent) {
  for (int n = 1; n <= 6; ++n) {
    if (sent == "mag" + std::to_string(n) + ".gif") return std::string(sent);
  }
  return RandomMagnet();
}

// A colour from a form: a colour name or #rrggbb, else one drawn at random.
std::string ColourValue(std::string_view sent) {
  bool plain = !sent.empty() && sent.size() <= kMaxColourLength;
  for (char c : sent) {
    plain = plain && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#');
  }
  return plain ? std::string(sent) : RandomColour();
}

std::string NewHeader(const Caller& caller, const std::string& magnet, const std::string& colour) {
  return "{from=" + CleanFieldValue(caller.name) + "}{magnet=" + magnet + "}{colour=" + colour +
         "}{stamp=" + NowText(kStampFormat) + "}";
}

MessageView ViewOf(const CallState& state) {
  MessageView view;
  view.folder = state.Argument("folder");
  view.file = state.Argument("file");
  view.plist = state.plist;
  view.shared = state.shared;
  return view;
}

// The first reading of a message: its header gains the time, the file is written again.
void MarkAsRead(const std::string& path, MessageView& view) {
  if (!GetField(view.header, "read").empty()) return;
  SetField(view.header, "read", NowText(kReadFormat));
  WriteFileAtomically(path, view.header + "\r\n" + view.body + "\r\n");
}

}  // namespace

bool DeleteMessage(CallState& state) {
  std::optional<StoreFolder> folder;
  std::string path;
  if (!MessageTarget(state, folder, path)) return false;
  if (!CanDelete(*folder, path, state.caller, state.request)) return false;
  // The unread mark only tells the listing what is new; it does not guard the
  // file, so an unread message can be deleted by whoever has the right.
  ::unlink(path.c_str());
  return true;
}

void OpenMessage(CallState& state) {
  std::optional<StoreFolder> folder;
  std::string path;
  if (!MessageTarget(state, folder, path) || !IsMessageFileName(ExtractFileName(path))) return AnswerNotFound(state.answer);
  MessageView view = ViewOf(state);
  const MessageText message = ReadMessageFile(path, true);
  view.header = message.header;
  view.body = message.body;
  ClearUnreadMark(path);
  if (GetField(view.header, "title").empty() && GetField(view.header, "from").empty()) {
    return AnswerBytes(state.answer, PlainMessageAnswer(state.request, view));
  }
  AnswerBytes(state.answer, MessagePage(state.request, view));
  MarkAsRead(path, view);
}

bool StoreMessage(CallState& state, std::string& header, std::string& body) {
  if (!state.Argument("cancel").empty()) return true;
  const auto folder = TargetFolder(state.Argument("sendto"), state.request);
  if (!folder || !CanPostTo(*folder, state.caller, state.request)) return false;
  header = "{title=" + CleanFieldValue(state.Argument("newtitle")) + "}" +
           NewHeader(state.caller, MagnetValue(state.Argument("magnet")),
                     ColourValue(state.Argument("colour")));
  body = state.Argument("newtext");
  WriteMessage(folder->path, header, body, NextMessageNumber(folder->path));
  return true;
}

void AnswerReplyForm(CallState& state) {
  std::optional<StoreFolder> folder;
  std::string path;
  if (!MessageTarget(state, folder, path)) return AnswerNotFound(state.answer);
  const MessageText message = ReadMessageFile(path, true);
  FormView form;
  form.header = NewHeader(state.caller, MagnetValue(GetField(message.header, "magnet")),
                          ColourValue(GetField(message.header, "colour")));
  form.send_to = GetField(message.header, "from");
  if (!message.header.empty() || !message.body.empty()) {
    form.subject = "re:" + GetField(message.header, "title");
    form.text = "\r\n\r\n" + message.body;
  }
  form.plist = state.plist;
  form.shared = state.shared;
  form.reply = true;
  AnswerBytes(state.answer, MessageForm(state.request, form));
}

void AnswerNewForm(CallState& state) {
  FormView form;
  form.header = NewHeader(state.caller, RandomMagnet(), RandomColour());
  form.plist = state.plist;
  form.shared = state.shared;
  AnswerBytes(state.answer, MessageForm(state.request, form));
}

}  // namespace qh::notes
