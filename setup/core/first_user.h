// The first user (the administrator) as typed on the dialog's first-user page.
#pragma once

#include <string>

namespace qh::setup {

struct FirstUser {
  std::string name;
  std::string password;
  std::string email;
};

// The language key of what is wrong with the typed user, or empty text when
// the page may advance: a name, a password, and an e-mail address whose first
// '@' and first '.' both come after its first character.
std::string FirstUserProblem(const FirstUser& user);

// True when settings/user.db.txt holds an account of the group admin: the
// site has had its first configuration.
bool HasAdministrator(const std::string& program_folder);

}  // namespace qh::setup
