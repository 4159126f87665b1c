#include "server/share/share_visit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

#include "common/access/access_rules.h"
#include "common/access/password.h"
#include "common/files/app_path.h"
#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/image/thumbnail.h"
#include "common/records/records.h"
#include "common/support/record_clock.h"
#include "server/folders/visitor_files.h"
#include "server/folders/viewer.h"
#include "server/http/file_answer.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/share/share_html.h"
#include "server/share/share_pages.h"
#include "server/share/share_store.h"
#include "server/share/share_ticket.h"
#include "server/zip/folder_download.h"
#include "server/zip/folder_entries.h"

namespace qh {

namespace {

constexpr std::string_view kSharePrefix = "/~s/";

// What one visit has found: the link, the place it shares, and what every
// address of its pages carries (the ticket of a link with a password).
struct Visit {
  Share share;
  ConfinedPath target;
  std::string base;   // "/~s/<token>/"
  std::string extra;  // "" or "&k=<ticket>"
};

// The visited link's address: its token as the mapping kept it apart.
ShareAddress VisitedAddress(const RequestContext& request) {
  ShareAddress address = SplitShareAddress(request.path());
  address.token = request.share_token();
  return address;
}

// The shared place, while its folder is still published and its maker may
// still read it: a link does not outlive its maker's access.
std::optional<ConfinedPath> SharedTarget(Server& server, const RequestContext& request, const Share& share) {
  const VirtualFolder* folder = request.settings->tables->folders.Find(share.folder);
  if (!folder || folder->kind == FolderKind::kPlugin) return std::nullopt;
  const std::string owner = FindRecord(server.users(), "user", share.owner);
  if (owner.empty() || GetField(owner, "enabled", "enabled") != "enabled") return std::nullopt;
  if (folder->rule.guards && !folder->rule.Allows(owner, share.owner, true)) return std::nullopt;
  return ConfinedPath::Make(folder->Root(), share.path,
                            folder->follow_links ? LinkPolicy::kLeadAnywhere : LinkPolicy::kStayInside);
}

std::string Ticket(const RequestContext& request) {
  const std::vector<std::string> values = QueryValues(request.params, "k");
  return values.size() == 1 ? values[0] : std::string();
}

// Every segment a plain name that the folder's pages would show; the last
// may be the thumbnail of one.
bool ShowableName(std::string_view rest) {
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    const bool last = slash == std::string_view::npos || slash + 1 == rest.size();
    if (!zip::IsPackedName(name) && !(last && ThumbnailWidthFor(std::string(name), true) != 0 &&
                                      zip::IsPackedName(name.substr(0, name.size() - 8))))
      return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

bool IsThumbnailOf(std::string_view name, std::string_view picture) {
  return ThumbnailWidthFor(name, true) != 0 && name.substr(0, name.size() - 8) == picture;
}

RouteOutcome AnswerFile(Server& server, RequestContext& request, const ConfinedPath& file, const Visit& visit) {
  FileHandle handle = file.Open(O_RDONLY | O_NONBLOCK);
  if (!handle) {
    // A thumbnail not made yet is made as the folder's pages would have it.
    const ConfinedPath& place = visit.share.is_folder ? visit.target : visit.target.Parent();
    request.ChooseDocument(file.Full(), place.Full() + "/", visit.target.links() == LinkPolicy::kLeadAnywhere);
    return AnswerThumbnail(server, request);
  }
  struct stat info{};
  if (::fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode)) return RouteOutcome::kNotFound;
  auto reply = FileReplyFor(std::move(handle), file.Full(), false);
  if (!reply) return RouteOutcome::kNotFound;
  if (reply->kind == Reply::Kind::kFile) reply->inert = server.upload_roots().Holds(file.Full());
  request.Answer(std::move(*reply));
  request.Log("200");
  return RouteOutcome::kReplySet;
}

RouteOutcome AnswerFolder(RequestContext& request, const ConfinedPath& folder, const Visit& visit,
                          std::string_view rest) {
  if (!folder.Open(O_RDONLY | O_DIRECTORY)) return RouteOutcome::kNotFound;
  const std::string address = visit.base + std::string(rest);
  const std::vector<std::string> asked = QueryValues(request.params, "download");
  const std::string name = FolderLeafName(folder);
  if (asked.size() == 1 && asked[0] == "zip") {
    request.Answer(FolderArchiveReply(folder, name, QueryValues(request.params, "file"), request.http));
  } else if (asked.size() == 1 && asked[0] == "choose") {
    std::string page = ChooseFilesPage(folder, name, address, visit.extra);
    // No address with the token leaves this page as a referrer.
    page.insert(page.find("<title>"), "<meta name=\"referrer\" content=\"no-referrer\">");
    request.AnswerPage(std::move(page));
  } else {
    request.AnswerPage(SharedFolderPage(folder, name, address, visit.extra));
  }
  request.Log("200");
  return RouteOutcome::kReplySet;
}

RouteOutcome AnswerVisit(Server& server, RequestContext& request, const Visit& visit, const std::string& rest) {
  if (!ShowableName(rest)) return RouteOutcome::kNotFound;
  if (!visit.share.is_folder) {
    if (rest.empty()) {
      request.AnswerPage(SharedFilePage(visit.target.Leaf(), visit.base, visit.extra));
      request.Log("200");
      return RouteOutcome::kReplySet;
    }
    if (rest == visit.target.Leaf()) return AnswerFile(server, request, visit.target, visit);
    if (IsThumbnailOf(rest, visit.target.Leaf())) {
      if (const auto thumbnail = visit.target.Parent().Child(rest))
        return AnswerFile(server, request, *thumbnail, visit);
    }
    return RouteOutcome::kNotFound;
  }
  const auto place = visit.target.Join(rest);
  if (!place) return RouteOutcome::kNotFound;
  if (rest.empty() || rest.back() == '/') return AnswerFolder(request, *place, visit, rest);
  return AnswerFile(server, request, *place, visit);
}

// The link of the address, while it stands; with its password given, when it has one.
std::optional<Visit> Lookup(Server& server, RequestContext& request, const ShareAddress& address) {
  const std::time_t now = CurrentTime();
  auto share = FindShare(address.token, now);
  if (!share) return std::nullopt;
  auto target = SharedTarget(server, request, *share);
  if (!target) return std::nullopt;
  return Visit{std::move(*share), std::move(*target), std::string(kSharePrefix) + address.token + "/", ""};
}

}  // namespace

bool ShareClientAllowed(const RequestContext& request) {
  const ServerValues& values = request.settings->server;
  return CheckAddress(values.addresses_allowed, values.address_list, request.http.peer_address);
}

ShareAddress SplitShareAddress(std::string_view path) {
  ShareAddress address;
  if (!path.starts_with(kSharePrefix)) return address;
  path.remove_prefix(kSharePrefix.size());
  const std::size_t slash = path.find('/');
  address.token = std::string(path.substr(0, slash));
  if (slash != std::string_view::npos) address.rest = std::string(path.substr(slash + 1));
  return address;
}

std::optional<HiddenShareAddress> HideShareToken(std::string_view path) {
  if (!IsShareAddress(path) || IsShareListAddress(path)) return std::nullopt;
  ShareAddress address = SplitShareAddress(path);
  const std::string id = LooksLikeShareToken(address.token) ? ShortShareId(ShareTokenHash(address.token)) : "-";
  return HiddenShareAddress{std::string(kSharePrefix) + id + "/" + address.rest, std::move(address.token)};
}

RouteOutcome AnswerShareVisit(Server& server, RequestContext& request) {
  const ShareAddress address = VisitedAddress(request);
  if (!ShareClientAllowed(request)) return RouteOutcome::kForbidden;
  auto visit = Lookup(server, request, address);
  if (!visit) return RouteOutcome::kNotFound;
  if (!visit->share.password.empty()) {
    const std::string ticket = Ticket(request);
    if (!ShareTicketValid(ticket, visit->share.hash, CurrentTime())) {
      request.AnswerPage(SharePasswordPage(visit->base, false));
      request.Log("401");
      return RouteOutcome::kReplySet;
    }
    visit->extra = "&k=" + ticket;
  }
  return AnswerVisit(server, request, *visit, address.rest);
}

namespace {

// The page a post to a link answers once its password has been judged: made
// beforehand on the request thread, sent when the hash has been checked.
struct JudgedAnswers {
  Reply right, wrong;
  std::string right_status;
};

// The visit's answer as a reply of its own, with the status its log line
// gives; the not-found refusal when the address names nothing showable.
std::pair<Reply, std::string> VisitAnswer(Server& server, RequestContext& request, const Visit& visit,
                                          const std::string& rest) {
  const RouteOutcome outcome = AnswerVisit(server, request, visit, rest);
  if (outcome != RouteOutcome::kReplySet || !request.reply)
    return {Reply::Refuse(Reply::Refusal::kNotFound, request.path()), "404"};
  std::pair<Reply, std::string> answer{std::move(*request.reply), request.log_status};
  request.reply.reset();
  return answer;
}

// Hands the answers to the authenticator, whose worker checks the hash in
// the line of the client's address; the request thread sends the one that
// applies.
void AnswerWhenJudged(Server& server, RequestContext& request, const Share& share, const std::string& given,
                      std::shared_ptr<JudgedAnswers> answers) {
  request.reply_later = [&authenticator = server.authenticator(), hash = share.password, given,
                         address = request.http.peer_address, who = "share link " + ShortShareId(share.hash),
                         answers](RequestContext::LateReply done) {
    authenticator.VerifyHash(hash, given, address, who, [answers, done](bool right) {
      if (right)
        done(std::move(answers->right), answers->right_status);
      else
        done(std::move(answers->wrong), "403");
    });
  };
}

}  // namespace

// The password of a link, posted from its page: right, the visitor gets the
// page the address names with a ticket in its addresses; wrong, the form again.
void AnswerSharePassword(Server& server, RequestContext& request) {
  const ShareAddress address = VisitedAddress(request);
  if (!ShareClientAllowed(request)) {
    request.Answer(Reply::Refuse(Reply::Refusal::kForbidden, request.path()));
    return;
  }
  auto visit = Lookup(server, request, address);
  if (!visit) {
    request.Log("404");
    request.Answer(Reply::Refuse(Reply::Refusal::kNotFound, request.path()));
    return;
  }
  const std::vector<std::string> given = QueryValues(request.http.body, "password");
  if (!visit->share.password.empty() && given.size() != 1) {
    request.AnswerPage(SharePasswordPage(visit->base, true));
    request.Log("403");
    return;
  }
  if (!visit->share.password.empty())
    visit->extra = "&k=" + MakeShareTicket(visit->share.hash, CurrentTime());
  request.params = visit->extra.empty() ? std::string() : visit->extra.substr(1);
  auto [answer, status] = VisitAnswer(server, request, *visit, address.rest);
  if (visit->share.password.empty()) {
    request.Log(status);
    request.Answer(std::move(answer));
    return;
  }
  // The hash takes tens of milliseconds: it is not checked on this thread.
  request.AnswerPage(SharePasswordPage(visit->base, true));
  auto answers = std::make_shared<JudgedAnswers>(
      JudgedAnswers{std::move(answer), std::move(*request.reply), std::move(status)});
  request.reply.reset();
  request.log_status.clear();
  AnswerWhenJudged(server, request, visit->share, given[0], std::move(answers));
}

}  // namespace qh
