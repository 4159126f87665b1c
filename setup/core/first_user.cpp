#include "setup/core/first_user.h"

namespace qh::setup {

std::string FirstUserProblem(const FirstUser& user) {
  if (user.name.empty()) return "en_enter_first_user";
  if (user.password.empty()) return "en_enter_first_pass";
  const size_t at = user.email.find('@');
  const size_t dot = user.email.find('.');
  if (at == std::string::npos || at == 0 || dot == std::string::npos || dot == 0)
    return "en_email_error";
  return "";
}

}  // namespace qh::setup
