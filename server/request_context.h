// One request as the pages see it: the read-only request from the wire, and
// what routing decides about it while it is answered (the mapped path, the
// document, the signed-in user, the folder, the reply and its log status).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/support/language.h"
#include "server/access/access_rule.h"
#include "server/http/reply.h"
#include "server/http/request.h"
#include "server/settings/settings.h"

namespace qh {

// What a route returns: the dispatcher answers kSendDocument with the file
// `document`; a refusing outcome becomes its reply in one place
// (RefusalReply, PostRefusal in server/dispatcher.h).
enum class RouteOutcome {
  kSendDocument,   // answer with the file `document`
  kReplySet,       // a page has set the reply
  kNotFound,
  kNotAuthorised,
  kForbidden,
  kLoginPage,      // 401 with `stream` (the log-in page) as body
};

// What the access check decided about a request: made once, by
// CheckRequestAccess, and held only in RequestContext::access.
struct AccessDecision {
  bool allowed = true;
  // When refused: the outcome the refusal place turns into a reply (kReplySet:
  // the check answered with a page of its own).
  RouteOutcome refusal = RouteOutcome::kNotFound;
  FolderKind folder_kind = FolderKind::kPlain;  // of the folder the first segment resolved to
  std::string user_record;    // the requesting user's record; empty for a visitor
  std::string folder_record;  // the virtual folder the first path segment resolved to
};

// What the request's first path segment resolved to: made once, when the
// request is mapped (MapRequest), and read by the access check.
struct Resolution {
  bool refused = false;   // a user folder named another user: answer 404
  FolderKind folder_kind = FolderKind::kPlain;
  std::string rule;       // the record of the virtual folder or plug-in page that guards the path
  AccessRule access;      // who may reach the path
};

struct RequestContext {
  // Holds its own copy of the request.
  explicit RequestContext(Request request);
  // Reads the connection's request where it is, without a copy: the request
  // must outlive the context (it does: the connection keeps it until the
  // reply is sent).
  static RequestContext Borrowing(const Request& request);

 private:
  // Reads *borrowed, or owned when it is null.
  RequestContext(const Request* borrowed, std::unique_ptr<const Request> owned);
  std::unique_ptr<const Request> owned_;  // before http, which may name it

 public:
  const Request& http;  // as the client sent it; never changed
  // The settings as they stood when the request began; the request reads no other.
  SettingsSnapshot settings;

  bool wml = false;           // the client accepts WML
  bool xhtml_mobile = false;  // the client is a mobile XHTML browser

  // Decoded and cleaned, and mapped once (MapRequest): a start page or a
  // user folder's owner may show in it. A page after a post maps anew.
  std::string path;
  std::string params;      // the query; a post's answer may replace it
  std::string doc_dir;      // folder of the document
  std::string document;    // full file name to answer with
  Resolution folder;       // what the first path segment resolved to
  bool force_download = false;  // no Last-Modified line
  // The folder `document` must stay inside once its symbolic links are resolved
  // (empty: doc_dir), unless the folder's owner lets its links lead anywhere.
  std::string document_root;
  bool follow_links = false;
  // The document as the check that it stays inside opened it, kept for its
  // file answer while document, its folder and follow_links are unchanged.
  struct OpenedDocument {
    std::string name, root;
    bool follow_links = false;
    FileHandle file;
    const HeldFolder* held = nullptr;  // the folder it was opened beneath, if held
  } opened_document;
  bool has_404_page = false;   // the service's not-found page answers, not the built-in one

  // The access check's decision, for the pages that follow it.
  AccessDecision access;

  // The language this request's pages show: the site's, or the signed-in
  // user's own once the access check has signed him in.
  Language language;

  std::string stream;          // the log-in page of RouteOutcome::kLoginPage
  std::optional<Reply> reply;  // set by the page that answered
  // A page whose reply is made on another thread sets this in place of reply.
  // It is started once routing is done and must call its argument exactly
  // once, on the request thread, with the reply and its request-log status
  // (empty: no line).
  using LateReply = std::function<void(Reply reply, std::string log_status)>;
  std::function<void(LateReply)> reply_later;
  std::string log_status;      // the request-log line's status; empty: no line
  std::string log_address;     // the request-log line's address when it is not path

  // Makes file the document to answer with (its folder doc_dir): it must stay
  // inside root (empty: its own folder) unless follow_links. Every route that
  // picks a file or template of its own names it here, as the mapping does.
  void ChooseDocument(std::string file, std::string root = {}, bool follow_links = false);
  // True when `document`, or another file of its folder, may be read or written
  // under the link policy.
  bool DocumentStaysInside() const { return PathStaysInside(document); }
  bool PathStaysInside(const std::string& path) const;
  // Answers with a page and asks for a "200" log line.
  void AnswerPage(std::string body, ContentType content_type = {});
  void Answer(Reply answer) { reply = std::move(answer); }
  void Log(std::string_view status) { log_status = std::string(status); }
  // A caption of the request's language.
  std::string Caption(std::string_view key) const { return language.Text(key); }
  const RecordTable& captions() const { return language.Table(); }
};

}  // namespace qh
