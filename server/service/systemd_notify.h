// The service manager's readiness protocol, spoken directly: one datagram of
// "KEY=VALUE" lines to the socket named in $NOTIFY_SOCKET. Nothing else of
// the manager's client library is used, so the program does not link it.
#pragma once

#include <string_view>

namespace qh {

// Sends the state lines (e.g. "READY=1\nSTATUS=...") to the manager that
// started us; false when no manager listens ($NOTIFY_SOCKET unset, not a
// usable address) or the send failed. Never blocks.
bool NotifyServiceManager(std::string_view state);

}  // namespace qh
