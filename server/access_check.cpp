/*
 * Gives every request a default-constructed AccessDecision.
 */
#include "server/access_check.h"

namespace qh {

AccessDecision CheckRequestAccess(TServer& server, THttpConnection& request, THttpGetFlag& flag) {
  return {};
}

}  // namespace qh
