// The addresses of share links, all below "/~s/" (a name no virtual folder
// takes: '~' is not among the characters the folder forms give names):
//   /~s/<token>/...   what a link shares, for anybody who has it
//   /~s/mine          the signed-in user's links: made, listed and revoked
//   /~s/all           every link, for administrators, to list and revoke
// They stand outside the folders' access check: a token is its own
// credential, and the list pages check their user themselves.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;

// The longest form a share address takes (the make and revoke forms, a password).
constexpr std::uint64_t kShareFormLimit = 16 * 1024;

// True for an address below "/~s/".
bool IsShareAddress(std::string_view path);
// True for the two list pages, /~s/mine and /~s/all.
bool IsShareListAddress(std::string_view path);

// A GET or HEAD of a share address. Sets the flag: kReplySet with the reply
// (or its later reply, a thumbnail), else the refusal. The mapped path names
// a link by its short id, never by its token (HideShareToken).
RouteOutcome AnswerShareGet(Server& server, RequestContext& request);
// A POST to a share address (the password of a link, a link made or revoked);
// sets the reply.
void AnswerSharePost(Server& server, RequestContext& request);

}  // namespace qh
