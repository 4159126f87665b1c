// The plug-in host: holds the libraries of the plug-in folders (the plug-in
// registry loads them at start and frees them at stop), and hands GET and
// POST requests under a plug-in's path segment to its library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/plugins/plugin_library.h"
#include "server/request_context.h"

namespace qh {

class Server;

class PluginHost {
 public:
  PluginHost() = default;
  ~PluginHost() { handles_.UnloadAll(); }
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the library a plug-in folder's settings name. A folder whose
  // settings name no library, or a library that is missing, fails to load or
  // speaks another contract, loads nothing (and is reported on stderr); its
  // folder is then served as plain files. A name already loaded stays.
  void Load(const std::string& name, const std::string& folder_path, const std::string& settings_text);
  // Unregisters and frees every library.
  void UnloadAll() { handles_.UnloadAll(); }
  // The library loaded for the folder of exactly this name, or null.
  const PluginLibrary* Find(std::string_view folder_name) const;

 private:
  PluginHandles handles_;
};

// GET and HEAD under a plug-in folder whose access was allowed: calls the
// plug-in and returns what it left as the request's outcome. Without a
// library for the segment (spelled exactly as the folder), nothing happens
// (kSendDocument) and the folder's files are served.
RouteOutcome AnswerPluginGet(Server& server, RequestContext& request);
// POST under a plug-in folder whose access was allowed. True when a library
// took the request (its answer is then set).
bool AnswerPluginPost(Server& server, RequestContext& request);

// The first path segment as the client spelled it: the plug-in folder a
// request is for.
std::string PluginSegment(const std::string& path);

// /cmd/plugins: every sub-folder of plugins/, loaded or not.
void AnswerPluginList(const Server& server, RequestContext& request);

// The list links every plug-in folder to /<name>/_conf. When the plug-in left
// that address unanswered (no library, or one without a settings page), this
// answers a page that says so and leads back to the list, instead of a 404:
// the outcome the plug-in left, or kReplySet when this page answered.
RouteOutcome AnswerMissingPluginSettings(const Server& server, RequestContext& request, RouteOutcome outcome);

}  // namespace qh
