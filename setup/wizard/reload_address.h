// The addresses with which the wizard makes the running server reload its
// settings: the server reloads when a request to the host name "localhost"
// carries dataload=now; the time value only defeats caches.
#pragma once

#include <ctime>
#include <string>

namespace qh::setup {

// The local time as "yyyymmddhhnnss".
std::string ReloadTime(std::time_t when);
// "/?dataload=now&time=<time>": the target of the reload request.
std::string ReloadTarget(const std::string& time);
// "/<name>/?dataload=now&time=<time>", the name percent-encoded.
std::string FolderReloadTarget(const std::string& name, const std::string& time);
// http://localhost:<port>?dataload=now&time=<time>
std::string ReloadAddress(const std::string& port, const std::string& time);
// http://localhost:<port>/<name>/?dataload=now&time=<time>: the preview then
// opens the folder just published. The name is percent-encoded.
std::string FolderReloadAddress(const std::string& port, const std::string& name,
                                const std::string& time);
// http://localhost:<port><path>
std::string LocalAddress(const std::string& port, const std::string& path = "");

}  // namespace qh::setup
