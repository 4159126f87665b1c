// Splits a page template into the text it copies and the symbols it names.
#pragma once

#include <cstddef>
#include <string_view>

namespace qh {

// One piece of a template: text to copy as it stands, or the text of a symbol
// (without its "@:" and ":@" markers). Both are views into the template.
struct TemplatePiece {
  enum Kind { kText, kSymbol, kEnd };
  Kind kind = kEnd;
  std::string_view text;
};

// Walks a template once, front to back, without copying it.
//
// Outside a symbol, an '@' is taken together with the byte after it: "@:" opens
// a symbol, any other pair is copied, so "@@:" opens nothing. Inside a symbol, a
// ':' is taken together with the byte after it: ":@" closes the symbol, any other
// pair belongs to it, so "::@" does not close. A template that ends on a lone '@',
// or inside a symbol, drops that '@' or that unfinished symbol.
class TemplateScanner {
 public:
  explicit TemplateScanner(std::string_view text) : text_(text) {}
  // The next piece; kEnd once the template is used up. Text pieces are never empty.
  TemplatePiece Next();

 private:
  TemplatePiece NextText();
  TemplatePiece NextSymbol();

  std::string_view text_;
  std::size_t pos_ = 0;
  bool inside_ = false;  // an opening marker has been read, its symbol not yet
};

}  // namespace qh
