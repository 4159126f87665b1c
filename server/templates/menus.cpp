/*
 * Writes the MNU. symbols of a template: a manager link for a signed-in administrator, and one
 * item for each plug-in menu entry the requester may open. Each item is made by filling the
 * SET.MENU. pattern kept in the render state, so a template sets that pattern before its menu
 * symbols. Unknown names write nothing.
 */
#include "server/templates/menus.h"

#include "common/access/access_rules.h"
#include "common/support/language.h"
#include "common/records/records.h"
#include "server/access/access_rule.h"
#include "server/server.h"

namespace qh {

namespace {

// The menu pattern with its first %url%, %name% and %target% filled in, in that
// order. Values come from the owner's settings and language files: as they are.
std::string MenuItem(std::string_view pattern, std::string_view url, std::string_view name,
                     std::string_view target) {
  std::string item = ReplaceFirst(pattern, "%url%", url);
  item = ReplaceFirst(item, "%name%", name);
  return ReplaceFirst(item, "%target%", target);
}

bool IsAdmin(std::string_view user_record) {
  return ContainsAnyItem(GetField(user_record, "groups"), "admin");
}

void WriteManagerLink(SymbolContext& context, std::string& out) {
  // SignedInUser is empty unless the credentials really sign the user in, so a claimed admin name
  // alone never shows the link.
  if (!IsAdmin(context.SignedInUser())) return;
  out += MenuItem(context.state.menu_pattern, "/cmd/index.html", context.request.Caption("en_manager"), "_top");
}

void WritePluginMenu(SymbolContext& context, std::string& out) {
  const RequestContext& request = context.request;
  for (const PluginMenuEntry& entry : context.server.plugins().menus()) {
    // Each entry's own access rule is checked against the request's credentials, and entries it
    // refuses are left out.
    if (!AccessRule::OfObject(entry.record)
             .AllowsRequester(context.server.users(), request.http.user_name, request.http.password))
      continue;
    // The link is the plug-in's folder joined with its link field. An entry with no target of its
    // own takes the SET.TRGT. value.
    out += MenuItem(context.state.menu_pattern,
                    "/" + entry.folder + "/" + GetField(entry.record, "link"),
                    GetField(entry.record, "name"),
                    GetField(entry.record, "target", context.state.menu_target));
  }
}

}  // namespace

void WriteMenuSymbol(std::string_view symbol, SymbolContext& context, std::string& out) {
  if (symbol == "MNU.MANAGER")
    WriteManagerLink(context, out);
  else if (symbol == "MNU.PLUGINS")
    WritePluginMenu(context, out);
}

}  // namespace qh
