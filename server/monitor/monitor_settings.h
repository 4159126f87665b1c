// Where the address monitor's values come from: the one place that knows the
// server's settings records.
#pragma once

#include <string>

#include "server/monitor/monitor_values.h"

namespace qh {

class Server;

// The values handed to the monitor at start: serverconf name and uid, the zone's
// redirect base and region, the HTTP port as the listener now stands, and the
// version text "OS" + system name + "VER" + build identifier.
MonitorValues MonitorValuesOf(const Server& server, const std::string& http_port);

}  // namespace qh
