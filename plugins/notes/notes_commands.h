// The commands of the notes board, each working on one call's state.
#pragma once

#include <string>
#include <string_view>

#include "plugins/notes/notes_access.h"
#include "plugins/notes/notes_call.h"

namespace qh::notes {

// The listing a page goes back to when none is named.
inline constexpr std::string_view kDefaultListing = "/mobilemsg/plist.0-8";

// What every command of one call shares.
struct CallState {
  const NotesRequest& request;
  NotesAnswer& answer;
  Caller caller;
  std::string arguments;  // the query, or the posted form
  std::string plist;      // the listing argument when it names a listing, else empty
  std::string shared;     // the shared argument

  // An argument's decoded value ("" when absent).
  std::string Argument(std::string_view name) const;
};

// The answer becomes the not-found page.
void AnswerNotFound(NotesAnswer& answer);
// The answer becomes the given bytes, sent by the host as they are.
void AnswerBytes(NotesAnswer& answer, std::string bytes);
// The host answers 401 with the realm, so a browser asks for a sign-in.
void AnswerNotAuthorised(NotesAnswer& answer);
// An error page with the given status line text ("400 Bad Request").
void AnswerError(const NotesRequest& request, NotesAnswer& answer, std::string_view status);

// delete: removes the message named by folder and file when the caller may.
// False when the request names nothing the caller may delete (nothing touched).
bool DeleteMessage(CallState& state);
// open: the message page, or the plain-text form of a file without title and from.
void OpenMessage(CallState& state);
// newupd: stores a posted message. False when the target cannot be written to.
bool StoreMessage(CallState& state, std::string& header, std::string& body);
// reply and new: the message forms.
void AnswerReplyForm(CallState& state);
void AnswerNewForm(CallState& state);
// Any other command: a stored file or a thumbnail made from one.
void AnswerStoredFile(CallState& state);
// newitem: stores the uploaded file of a multipart body for a signed-in caller,
// within the quotas (413 beyond). False when an answer (401, an error or not
// found) has been given and nothing was stored.
bool SaveUpload(CallState& state);

}  // namespace qh::notes
