// Query strings of name-service requests, and the rules a value must pass
// before it may become part of a stored record.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qh::namesvc {

using QueryFields = std::vector<std::pair<std::string, std::string>>;

// Splits "a=1&b=2" into its fields, percent-decoding names and values ('+' is a
// space). Malformed escapes are kept as they stand.
QueryFields ParseQuery(std::string_view query);
// The first field with exactly this name (ASCII case ignored); empty when absent.
std::string Field(const QueryFields& fields, std::string_view name);
bool HasField(const QueryFields& fields, std::string_view name);

// A host label: 1 to 63 ASCII letters, digits and '-', not starting or ending with '-'.
bool IsPlainLabel(std::string_view text);
// A domain: one or more plain labels joined by '.', at most 253 characters.
bool IsPlainDomain(std::string_view text);
// An account password: 1 to 128 ASCII letters, digits, '-', '.' and '_'.
bool IsPlainSecret(std::string_view text);
// A port: 1 to 65535 in decimal digits.
bool IsPort(std::string_view text);
// Free text stored as it is (mail, version): at most `limit` visible ASCII
// characters or spaces, and none of `{`, `}`, which would end a record field.
bool IsStorableText(std::string_view text, size_t limit);

}  // namespace qh::namesvc
