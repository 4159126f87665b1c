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

}  // namespace qh::setup
