/*
 * Reads a WebDAV If header into lists of conditions and evaluates them. IfReader moves a single
 * cursor through the text: lists in parentheses, either untagged or following a <resource> tag,
 * each holding state tokens in <> or entity tags in [], any of them optionally preceded by Not.
 * IfHolds is true when some list has all its conditions true; the IfFacts callbacks supply each
 * resource's entity tag and tell whether it holds a token. SubmittedTokens collects the tokens
 * named without Not.
 */
#include "server/dav/dav_if.h"

#include <string_view>

namespace qh {

namespace {

class IfReader {
 public:
  explicit IfReader(std::string_view text) : text_(text) {}

  std::optional<std::vector<IfList>> Lists() {
    std::vector<IfList> lists;
    std::string tag;
    bool tagged = false;
    SkipSpace();
    while (at_ < text_.size()) {
      if (text_[at_] == '<') {
        // A resource tag: the lists after it are about that resource.
        if (!lists.empty() && !tagged) return std::nullopt;
        auto url = Enclosed('<', '>');
        if (!url) return std::nullopt;
        tag = *url;
        tagged = true;
      } else if (text_[at_] == '(') {
        auto list = List();
        if (!list) return std::nullopt;
        list->resource = tag;
        lists.push_back(std::move(*list));
      } else {
        return std::nullopt;
      }
      SkipSpace();
    }
    if (lists.empty()) return std::nullopt;
    return lists;
  }

 private:
  void SkipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }

  std::optional<std::string> Enclosed(char open, char close) {
    if (at_ >= text_.size() || text_[at_] != open) return std::nullopt;
    // The value ends at the first closing character, so brackets do not nest.
    const size_t end = text_.find(close, at_ + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string inside(text_.substr(at_ + 1, end - at_ - 1));
    at_ = end + 1;
    return inside;
  }

  std::optional<IfList> List() {
    IfList list;
    ++at_;  // '('
    for (;;) {
      SkipSpace();
      if (at_ >= text_.size()) return std::nullopt;
      if (text_[at_] == ')') {
        ++at_;
        break;
      }
      IfCondition condition;
      // "Not" is matched with exact case, e.g. "(Not <urn:x>)" gives a negated token "urn:x".
      if (text_.substr(at_, 3) == "Not") {
        condition.negated = true;
        at_ += 3;
        SkipSpace();
      }
      if (at_ >= text_.size()) return std::nullopt;
      // Anything that does not begin with '[' must be enclosed in <>, or the whole header is
      // refused.
      condition.is_etag = text_[at_] == '[';
      auto value = condition.is_etag ? Enclosed('[', ']') : Enclosed('<', '>');
      if (!value) return std::nullopt;
      condition.value = std::move(*value);
      list.conditions.push_back(std::move(condition));
    }
    // An empty list "()" is refused.
    if (list.conditions.empty()) return std::nullopt;
    return list;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// A weak tag matches its strong form: If compares tags weakly.
std::string_view Strong(std::string_view tag) {
  // "W/\"x\"" and "\"x\"" compare equal.
  if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
  return tag;
}

bool ConditionHolds(const IfCondition& condition, const std::string& resource, const IfFacts& facts) {
  bool holds;
  if (condition.is_etag) {
    const std::string etag = facts.etag(resource);
    // A resource with no entity tag matches no tag, so a "Not [...]" condition on it holds.
    holds = !etag.empty() && Strong(etag) == Strong(condition.value);
  } else {
    holds = facts.holds_token(resource, condition.value);
  }
  return condition.negated ? !holds : holds;
}

}  // namespace

std::optional<std::vector<IfList>> ParseIfHeader(const std::string& header) {
  return IfReader(header).Lists();
}

std::vector<std::string> SubmittedTokens(const std::vector<IfList>& lists) {
  std::vector<std::string> tokens;
  for (const IfList& list : lists)
    for (const IfCondition& condition : list.conditions)
      if (!condition.is_etag && !condition.negated) tokens.push_back(condition.value);
  return tokens;
}

bool IfHolds(const std::vector<IfList>& lists, const IfFacts& facts) {
  // The first list whose conditions all hold satisfies the header, and the remaining lists are not
  // checked.
  for (const IfList& list : lists) {
    bool all = true;
    for (const IfCondition& condition : list.conditions)
      if (!ConditionHolds(condition, list.resource, facts)) {
        all = false;
        break;
      }
    if (all) return true;
  }
  return false;
}

}  // namespace qh
