/*
 * Builds the monitor's values from one settings snapshot, so every field comes from the same state
 * of the settings.
 */
#include "server/monitor/monitor_settings.h"

#include "common/records/records.h"
#include "server/server.h"

namespace qh {

MonitorValues MonitorValuesOf(const Server& server, const std::string& http_port) {
  const SettingsSnapshot settings = server.settings();
  MonitorValues values;
  values.host_name = settings->Server("name");
  values.identifier = settings->Server("uid");
  values.region = settings->region;
  values.port = http_port;
  // The service address is the redirect base followed by its path, joined as they stand.
  values.base_address = settings->redirect + settings->redirect_path;
  values.version_text = "OS" + WindowsVersionName() + "VER" + server.BuildId();
  return values;
}

}  // namespace qh
