// The values of template symbols.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/request_context.h"

namespace qh {

class Server;

// What one rendering keeps from symbol to symbol; nothing outlives the template.
struct RenderState {
  std::string menu_pattern;  // SET.MENU.: the item that menu symbols fill in
  std::string menu_target;   // SET.TRGT.: the target of plug-in items that name none
};

// Everything a symbol may read or change while one template is rendered.
class SymbolContext {
 public:
  SymbolContext(Server& server, const RequestContext& request)
      : server(server), request(request) {}

  // The requesting user's record, only while his credentials sign him in (right
  // password, enabled, not bounced); empty otherwise. His name and personal notes
  // are not shown to someone who merely claims the name. Looked up once.
  const std::string& SignedInUser();

  Server& server;
  const RequestContext& request;
  RenderState state;

 private:
  std::optional<std::string> signed_in_user_;
};

// Appends the value of one symbol, as it appears between its markers.
void WriteSymbol(std::string_view symbol, SymbolContext& context, std::string& out);

}  // namespace qh
