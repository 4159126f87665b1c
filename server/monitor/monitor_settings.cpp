#include "server/monitor/monitor_settings.h"

#include "common/records/records.h"
#include "server/server.h"

namespace qh {

MonitorValues MonitorValuesOf(const TServer& server, const std::string& http_port) {
  MonitorValues values;
  values.host_name = GetField(server.serverconf, "name");
  values.identifier = GetField(server.serverconf, "uid");
  values.region = server.region;
  values.port = http_port;
  values.base_address = server.redirect + server.redirect_path;
  values.version_text = "OS" + WindowsVersionName() + "VER" + server.BuildId();
  return values;
}

}  // namespace qh
