#include "server/templates/scanner.h"

namespace qh {

TemplatePiece TemplateScanner::Next() { return inside_ ? NextSymbol() : NextText(); }

TemplatePiece TemplateScanner::NextText() {
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  std::size_t end = size;  // where the copied text stops
  for (std::size_t at = text_.find('@', pos_); at != std::string_view::npos;
       at = text_.find('@', at + 2)) {
    if (at + 1 == size) {  // a trailing '@' waits for a byte that never comes
      end = at;
      break;
    }
    if (text_[at + 1] == ':') {
      end = at;
      inside_ = true;
      pos_ = at + 2;
      if (end > start) return {TemplatePiece::kText, text_.substr(start, end - start)};
      return NextSymbol();
    }
  }
  pos_ = size;
  if (end > start) return {TemplatePiece::kText, text_.substr(start, end - start)};
  return {};
}

TemplatePiece TemplateScanner::NextSymbol() {
  const std::size_t start = pos_;
  const std::size_t size = text_.size();
  for (std::size_t at = text_.find(':', pos_); at != std::string_view::npos && at + 1 < size;
       at = text_.find(':', at + 2)) {
    if (text_[at + 1] == '@') {
      inside_ = false;
      pos_ = at + 2;
      return {TemplatePiece::kSymbol, text_.substr(start, at - start)};
    }
  }
  // The template ended inside the symbol: it is dropped.
  inside_ = false;
  pos_ = size;
  return {};
}

}  // namespace qh
