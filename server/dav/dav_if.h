// The If header of WebDAV: lists of lock tokens and entity tags, each list
// optionally tagged with the resource it is about.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qh {

struct IfCondition {
  bool negated = false;
  bool is_etag = false;  // an entity tag in [...]; else a state token in <...>
  std::string value;
};

struct IfList {
  std::string resource;  // the tag's address as sent; empty: the request's own resource
  std::vector<IfCondition> conditions;
};

// nullopt when the header does not follow the grammar (answered 400).
std::optional<std::vector<IfList>> ParseIfHeader(const std::string& header);

// Every state token the lists name: the lock tokens the client presents.
std::vector<std::string> SubmittedTokens(const std::vector<IfList>& lists);

// What evaluating a list needs to know about a resource (by its address as
// sent, empty for the request's own): whether a token is one of its current
// lock tokens, and its entity tag (empty when it does not exist).
struct IfFacts {
  std::function<bool(const std::string& resource, const std::string& token)> holds_token;
  std::function<std::string(const std::string& resource)> etag;
};

// True when at least one list holds: every condition of it true for its resource.
bool IfHolds(const std::vector<IfList>& lists, const IfFacts& facts);

}  // namespace qh
