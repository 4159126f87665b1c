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
#include "server/folders/confined_path.h"
#include "server/http/reply.h"
#include "server/http/request.h"
#include "server/settings/settings.h"

namespace qh {

class Server;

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

// The file a request is answered with, and the folder it must stay inside:
// named by the mapping (MapRequest), or by a route that picks a file or
// template of its own, and always replaced whole (ChooseDocument).
struct MappedDocument {
  std::string file;    // full file name; empty: nothing may be served
  std::string folder;  // the folder of the file (for a site page: the site root)
  // The folder `file` must stay inside once its symbolic links are resolved
  // (empty: folder), unless the folder's owner lets its links lead anywhere.
  std::string root;
  bool follow_links = false;
  bool force_download = false;  // answered without a Last-Modified line

  // file in its own folder, staying inside root (empty: that folder).
  static MappedDocument At(std::string file, std::string root = {}, bool follow_links = false);
  // A page of the program's own, in its own folder: no Last-Modified line.
  static MappedDocument Undated(std::string file);
  // Another file of the same place, under the same link policy.
  MappedDocument WithFile(std::string other) const;
  const std::string& Root() const { return root.empty() ? folder : root; }
  LinkPolicy links() const { return follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside; }
  // True when path (the file, or another of its folder) may be read or
  // written under the link policy.
  bool StaysInside(const std::string& path) const;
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

  // Decoded and cleaned, and mapped (MapRequest): a start page, a user
  // folder's owner or a share link's hidden token may show in it. Until the
  // request is mapped, the path as the client sent it.
  const std::string& path() const { return path_; }
  // The document the mapping named, or the one a route chose since.
  const MappedDocument& document() const { return document_; }
  // What the first path segment resolved to.
  const Resolution& folder() const { return folder_; }
  // The token of a share link's address, which path() hides; empty for any
  // other address.
  const std::string& share_token() const { return share_token_; }

  std::string params;      // the query; a post's answer may replace it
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

  // The one setter of the document after the mapping: every route that picks
  // a file or template of its own names it here, whole.
  void ChooseDocument(MappedDocument document) { document_ = std::move(document); }
  void ChooseDocument(std::string file, std::string root = {}, bool follow_links = false) {
    ChooseDocument(MappedDocument::At(std::move(file), std::move(root), follow_links));
  }
  // True when the document, or another file of its folder, may be read or
  // written under the link policy.
  bool DocumentStaysInside() const { return document_.StaysInside(document_.file); }
  bool PathStaysInside(const std::string& path) const { return document_.StaysInside(path); }
  // Answers with a page and asks for a "200" log line.
  void AnswerPage(std::string body, ContentType content_type = {});
  void Answer(Reply answer) { reply = std::move(answer); }
  void Log(std::string_view status) { log_status = std::string(status); }
  // A caption of the request's language.
  std::string Caption(std::string_view key) const { return language.Text(key); }
  const RecordTable& captions() const { return language.Table(); }

 private:
  // The mapping alone writes what it makes: a page after a post, or an upload
  // naming its folder, is mapped again through it.
  friend void MapRequest(const Server& server, RequestContext& request, std::string_view address);
  std::string path_;
  MappedDocument document_;
  Resolution folder_;
  std::string share_token_;
};

}  // namespace qh
