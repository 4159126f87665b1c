// Access rules: who may reach a folder, board, room or page, and which client
// addresses may connect at all.
//
// A rule is three fields of the protected object's record: `default` (only the
// exact text "deny" denies; missing means deny), `users` and `groups`. Names in
// the lists are exceptions that reverse the default. The lists are matched as
// substrings, case-sensitively, not as separated items: a user "ann" is an
// exception under {users=joanne}. Stored rules depend on that, so keep it.
#pragma once

#include <string_view>

#include "common/records/records.h"

namespace qh {

// True when part occurs in text, case-sensitive. An empty part never occurs.
bool ContainsText(std::string_view text, std::string_view part);
// True when one item of the comma-separated list occurs in text (ContainsText).
// Empty items and an empty list never match.
bool ContainsAnyItem(std::string_view text, std::string_view list);

// The answer of a rule for anybody it does not name: false only for {default=deny}
// or a missing default.
bool RuleDefaultAllows(std::string_view object_record);
// True when the stored password equals the presented one, ASCII case ignored,
// as far as that is known without hashing (KnownPasswordResult, common/access/
// password.h): the Authenticator checks a hash and remembers the result before
// a request or FTP command goes on; a password it has not checked counts as
// wrong, so no check here ever blocks the thread that serves requests.
bool PasswordMatches(std::string_view user_record, std::string_view password);
// True when the user counts as signed in: a known record, the right password,
// {enabled=enabled} (missing counts as enabled) and no bounce mark.
bool IsSignedIn(std::string_view user_record, std::string_view password);
// True when the rule names the user, by name in `users` or by one of the user's
// comma-separated `groups` in its `groups`.
bool IsRuleException(std::string_view user_record, std::string_view user_name,
                     std::string_view object_record);

// The access test for a user already known to be signed in (signed_in_record;
// empty for everybody else, who gets the default), as a plug-in learns it from
// the host.
bool RuleAllowsSignedIn(std::string_view signed_in_record, std::string_view user_name,
                        std::string_view object_record);
// The access test: a user who is not signed in (empty record, wrong password,
// disabled, bounce mark) gets the default; a signed-in exception gets its opposite.
bool CheckAccess(std::string_view user_record, std::string_view user_name,
                 std::string_view password, std::string_view object_record);
// CheckAccess with the user's record looked up by `user` in the user table
// (ASCII case ignored). An empty name is nobody, never a record with {user=}.
bool CheckUserAccess(std::string_view user_name, std::string_view password,
                     std::string_view object_record, const RecordTable& users);
// The address rule of a settings record: `ipdefault` (only "deny" denies,
// missing allows) reversed when the address is listed in `iplist`. The list's
// items stand apart by commas, blanks or any other character that cannot be
// part of an address, and each is matched whole: an IPv4 address
// ("192.168.1.10", which does not list 192.168.1.1), an IPv4 network as the
// leading part of its addresses ending in '.' ("192.168.1."), an IPv6 address
// or network, matched by value ("2001:db8::7", "2001:db8::/32",
// "fe80::/10"). IPv4 items never list an IPv6 client, nor IPv6 items an IPv4 one.
bool CheckAddress(std::string_view settings_record, std::string_view address);
// The same rule with its two fields read already: allowed_by_default is false
// only for {ipdefault=deny}.
bool CheckAddress(bool allowed_by_default, std::string_view iplist, std::string_view address);

}  // namespace qh
