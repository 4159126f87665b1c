// The administration page that lists the plug-in folders.
#pragma once

#include <string>
#include <vector>

namespace qh {

// The body of /cmd/plugins: one row per plug-in folder, in the order given,
// each linking to the plug-in's own configuration page (/<name>/_conf).
// font and bgcolor come from the style's body section, caption from the
// language table; folder names are written as they are (they are the
// owner's own folder names).
std::string PluginListBody(const std::vector<std::string>& folders, const std::string& font,
                           const std::string& bgcolor, const std::string& caption);

// The settings page of a plug-in that has none: the message and a link back
// to the list (captioned list_caption).
std::string NoPluginSettingsBody(const std::string& name, const std::string& font,
                                 const std::string& bgcolor, const std::string& message,
                                 const std::string& list_caption);

}  // namespace qh
