/*
 * Splits request query strings into decoded name-value pairs, and checks values against the
 * characters that may go into a stored record. ParseQuery keeps every field in order, duplicates
 * included, and Field and HasField scan from the front, so the first occurrence wins. The checks
 * work on bytes and accept only ASCII, so any byte from 0x80 up fails them.
 */
#include "namesvc/name_query.h"

#include "common/html/form_value.h"
#include "common/records/records.h"

namespace qh::namesvc {

namespace {

bool IsAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

QueryFields ParseQuery(std::string_view query) {
  QueryFields fields;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Empty parts, as in "a=1&&b=2" or a trailing '&', are skipped.
    if (part.empty()) continue;
    size_t eq = part.find('=');
    // A field without '=' gets an empty value, yet HasField still finds it.
    if (eq == std::string_view::npos)
      fields.emplace_back(DecodeFormValue(part), std::string());
    else
      fields.emplace_back(DecodeFormValue(part.substr(0, eq)), DecodeFormValue(part.substr(eq + 1)));
  }
  return fields;
}

std::string Field(const QueryFields& fields, std::string_view name) {
  for (const auto& [key, value] : fields)
    if (SameText(key, name)) return value;
  return {};
}

bool HasField(const QueryFields& fields, std::string_view name) {
  for (const auto& field : fields)
    if (SameText(field.first, name)) return true;
  return false;
}

bool IsPlainLabel(std::string_view text) {
  if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
  for (char c : text)
    if (!IsAlnum(c) && c != '-') return false;
  return true;
}

bool IsPlainDomain(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  while (true) {
    size_t dot = text.find('.');
    // An empty label fails, so "a..b", ".a" and "a." are all rejected.
    if (!IsPlainLabel(text.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    text = text.substr(dot + 1);
  }
}

bool IsPlainSecret(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text)
    if (!IsAlnum(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

bool IsPort(std::string_view text) {
  // Five digits at most, so the sum cannot overflow; "0" and "65536" fail the range test.
  if (text.empty() || text.size() > 5) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

bool IsStorableText(std::string_view text, size_t limit) {
  if (text.size() > limit) return false;
  // Control bytes, DEL and every non-ASCII byte fail; empty text passes, so an absent field is
  // storable.
  for (char c : text)
    if (c < ' ' || c > '~' || c == '{' || c == '}') return false;
  return true;
}

}  // namespace qh::namesvc
