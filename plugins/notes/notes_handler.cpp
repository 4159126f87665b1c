/*
 * Handles one board request by building a CallState from the request and an argument string,
 * taking the command from the lowered file name of the document, and dispatching on it. A GET
 * passes the query, a newupd POST passes the posted form, and a stored upload passes nothing.
 * delete and newupd act first and may then carry on as the listing named by plist, so one call
 * both changes the store and draws the listing. Every answer ends as bytes to stream, a document
 * path for the host, or a bare status with stream and path empty.
 */
#include "plugins/notes/notes_handler.h"

#include "common/files/app_path.h"
#include "plugins/notes/notes_commands.h"
#include "plugins/notes/notes_listing.h"
#include "plugins/notes/notes_pages.h"
#include "server/http/url.h"

namespace qh::notes {

namespace {

// Six characters long; ListingPage cuts the same six off the command to get the page numbers that
// follow.
constexpr std::string_view kListingCommand = "plist.";

// Without a '/' the whole address comes back; an address ending in '/' gives an empty segment.
std::string LastSegment(std::string_view address) {
  const size_t cut = address.find_last_of('/');
  return std::string(cut == std::string_view::npos ? address : address.substr(cut + 1));
}

// The plist argument when it names a listing of this board, else empty: the
// value goes back into pages as an address and decides the next command.
std::string ListingArgument(std::string_view plist) {
  // Only the prefix and the last segment are checked: "/mobilemsg/plist.0-8" passes, while
  // "/other/plist.0-8" and "/mobilemsg/open" give empty.
  if (!StartsWithText(plist, "/mobilemsg/") || !StartsWithText(LastSegment(plist), kListingCommand)) {
    return {};
  }
  // Any character outside letters, digits and "/.-_" empties the value, so it can carry no '?',
  // '&', '%', quote or space into the addresses it is copied into.
  for (char c : plist) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '/' || c == '.' || c == '-' || c == '_';
    if (!plain) return {};
  }
  return std::string(plist);
}

// Where a command continues as a listing: the listing named by plist.
void ContinueAsListing(const CallState& state, std::string& command, std::string& listing) {
  // With no plist the default is used: listing "/mobilemsg/plist.0-8", command "plist.0-8"; the
  // command is lowered but the listing keeps its case, so both stay the same length.
  listing = state.plist.empty() ? std::string(kDefaultListing) : state.plist;
  command = AsciiLower(LastSegment(listing));
}

void AnswerByCommand(CallState& state, const std::string& command, const std::string& listing) {
  const NotesRequest& request = state.request;
  // edit=play wins over every command, including a stored file's name.
  if (state.Argument("edit") == "play") {
    AnswerBytes(state.answer, PlayerPage(request));
  } else if (command == "index") {
    state.answer.document_path = request.program_folder + "usr/messagesindex.html";
    state.answer.status = QH_SEND_DOC;
  } else if (command == "reply") {
    AnswerReplyForm(state);
  } else if (command == "new") {
    AnswerNewForm(state);
  } else if (command == "additem" || command == "newitem") {
    // A posted "newitem" reaches here only once its file was stored.
    const bool sent = command == "newitem" && request.method == "POST";
    AnswerBytes(state.answer, UploadForm(request, state.caller.name, sent));
  } else if (StartsWithText(command, kListingCommand) && listing.size() >= command.size()) {
    AnswerBytes(state.answer, ListingPage(request, state.caller, command, listing, state.shared));
  } else {
    AnswerStoredFile(state);
  }
}

void Handle(const NotesRequest& request, NotesAnswer& answer, std::string arguments) {
  // plist and shared start empty and are set next, because Argument reads the arguments moved in
  // here.
  CallState state{request, answer, IdentifyCaller(request), std::move(arguments), {}, {}};
  state.plist = ListingArgument(state.Argument("plist"));
  state.shared = state.Argument("shared");
  // "/mobilemsg/Open" gives "open"; the path test below overrides whatever the board's bare
  // address would give.
  std::string command = AsciiLower(ExtractFileName(request.document));
  // The board's own address is its start page, the menu.
  if (SameText(request.path, "/mobilemsg/") || SameText(request.path, "/mobilemsg")) command = "index";
  std::string listing = request.path;
  // Any command starting with "delete" deletes; when nothing may be deleted the call ends as not
  // found and no listing is drawn.
  if (StartsWithText(command, "delete")) {
    if (!DeleteMessage(state)) return AnswerNotFound(answer);
    ContinueAsListing(state, command, listing);
  }
  if (command == "open") return OpenMessage(state);
  if (command == "newupd") {
    std::string header, body;
    // newupd sent by GET is not found, as is a target the caller cannot post to.
    if (request.method != "POST" || !StoreMessage(state, header, body)) return AnswerNotFound(answer);
    // A desktop browser sees what it sent; a telephone goes back to its list.
    if (!request.mobile && state.plist.empty()) {
      const bool reply = !state.Argument("newreply").empty();
      return AnswerBytes(answer, ConfirmationPage(request, header, body, reply));
    }
    ContinueAsListing(state, command, listing);
  }
  AnswerByCommand(state, command, listing);
}

}  // namespace

std::string CallState::Argument(std::string_view name) const { return QueryValue(arguments, name); }

// Each Answer function clears what the others set, so the last one called decides the whole
// answer.
void AnswerNotFound(NotesAnswer& answer) {
  answer.stream.clear();
  answer.document_path.clear();
  answer.status = QH_NOT_FOUND;
}

void AnswerNotAuthorised(NotesAnswer& answer) {
  answer.stream.clear();
  answer.document_path.clear();
  answer.status = QH_NOT_AUTHORISED;
}

void AnswerBytes(NotesAnswer& answer, std::string bytes) {
  answer.stream = std::move(bytes);
  answer.document_path.clear();
  answer.status = QH_WILL_SEND_MYSELF;
}

// For version "HTTP/1.1" and status "413 Payload Too Large" the stream starts "HTTP/1.1 413
// Payload Too Large"; Content-Length counts the page bytes only.
void AnswerError(const NotesRequest& request, NotesAnswer& answer, std::string_view status) {
  const std::string page = "<HTML><BODY><H1>" + std::string(status) + "</H1></BODY></HTML>\r\n";
  AnswerBytes(answer, request.version + " " + std::string(status) +
                          "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(page.size()) + "\r\n\r\n" + page);
}

void HandleGet(const NotesRequest& request, NotesAnswer& answer) {
  // The answer is reset so nothing the caller's object held leaks into this one.
  answer = NotesAnswer{};
  Handle(request, answer, request.params);
}

void HandlePost(const NotesRequest& request, NotesAnswer& answer) {
  answer = NotesAnswer{};
  answer.status = QH_WILL_SEND_MYSELF;
  // newupd gets the posted form as its arguments; every other path except newitem is not found.
  if (SameText(request.path, "/mobilemsg/newupd")) return Handle(request, answer, request.posted);
  if (SameText(request.path, "/mobilemsg/newitem")) {
    // The upload runs with no arguments; once SaveUpload returns true, Handle takes "newitem" from
    // the document and draws the upload form with its sent notice.
    CallState state{request, answer, IdentifyCaller(request), {}, {}, {}};
    if (SaveUpload(state)) Handle(request, answer, {});
    return;
  }
  AnswerNotFound(answer);
}

}  // namespace qh::notes
