#include "server/templates/symbols.h"

#include "common/access/access_rules.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/support/language.h"
#include "common/records/records.h"
#include "server/pages/folders_page.h"
#include "server/http/url.h"
#include "server/server.h"
#include "server/templates/menus.h"
#include "server/templates/system_symbols.h"

namespace qh {

namespace {

// The symbol as written (for the case-keeping SET. texts) and upper-cased.
struct Symbol {
  std::string_view text;
  std::string upper;

  bool Starts(std::string_view prefix) const { return upper.compare(0, prefix.size(), prefix) == 0; }
  // The upper-cased text after the first `length` characters.
  std::string_view UpperAfter(std::size_t length) const {
    return std::string_view(upper).substr(std::min(length, upper.size()));
  }
};

using SymbolWriter = void (*)(const Symbol&, SymbolContext&, std::string&);

void WriteSetting(const Symbol& symbol, SymbolContext& context, std::string&) {
  if (symbol.Starts("SET.MENU."))
    context.state.menu_pattern = symbol.text.substr(9);
  else if (symbol.Starts("SET.TRGT."))
    context.state.menu_target = symbol.text.substr(9);
}

void WriteMenu(const Symbol& symbol, SymbolContext& context, std::string& out) {
  WriteMenuSymbol(symbol.upper, context, out);
}

// Settings no page shows, to anyone: the name service's password, any
// password, the TLS key's place, and every field that the form fields' table
// marks {secret=yes} (`{field=server.<key>}...{secret=yes}`). The
// administration forms read the settings directly and still edit them.
bool IsSecretSetting(std::string_view upper_key, const RecordTable& form_fields) {
  const std::string key = AsciiLower(upper_key);
  if (key == "uid" || key == "httpskey") return true;
  for (std::string_view word : {"password", "passwd", "secret"})
    if (key.find(word) != std::string::npos) return true;
  const std::string field = FindRecord(form_fields, "field", "server." + key);
  return SameText(GetField(field, "secret"), "yes");
}

// A settings field; the language text of its key stands in for a missing one.
// Settings texts are the owner's and may hold markup, so they go in as they are.
void WriteField(const Symbol& symbol, SymbolContext& context, std::string& out) {
  if (!symbol.Starts("FLD.SYS.")) {
    out += "Not supported";
    return;
  }
  std::string_view key = symbol.UpperAfter(8);
  if (IsSecretSetting(key, context.server.wizard_fields())) return;
  out += BreaksToHtml(GetField(context.request.settings->serverconf, key, context.request.Caption(key)));
}

// A query parameter comes from the visitor: it is escaped before it enters the page.
void WriteParameter(const Symbol& symbol, SymbolContext& context, std::string& out) {
  std::string_view name = symbol.UpperAfter(4).substr(0, 100);
  out += HtmlEscape(QueryValue(context.request.params, name));
}

void WriteLanguageText(const Symbol& symbol, SymbolContext& context, std::string& out) {
  out += context.request.Caption(symbol.UpperAfter(4));
}

void WriteFont(const Symbol& symbol, SymbolContext& context, std::string& out) {
  out += context.server.StyleValue(symbol.UpperAfter(4), "font");
}

void WriteBackground(const Symbol& symbol, SymbolContext& context, std::string& out) {
  out += context.server.StyleValue(symbol.UpperAfter(4), "bgcolor");
}

void WriteColour(const Symbol& symbol, SymbolContext& context, std::string& out) {
  out += context.server.StyleValue(symbol.UpperAfter(4), "color");
}

// OBJ.FOLDERS-<cells>: the folder list with that many cells to a row.
void WriteObject(const Symbol& symbol, SymbolContext& context, std::string& out) {
  if (!symbol.Starts("OBJ.FOLDERS")) return;
  std::size_t dash = symbol.upper.find('-');
  std::string_view cells =
      dash == std::string::npos ? std::string_view() : symbol.UpperAfter(dash + 1);
  out += FolderList(context.server, context.request, cells);
}

void WriteSystem(const Symbol& symbol, SymbolContext& context, std::string& out) {
  WriteSystemSymbol(symbol.upper, context, out);
}

struct Family {
  std::string_view name;  // the first four characters, upper-cased
  SymbolWriter write;
};

constexpr Family kFamilies[] = {
    {"SET.", WriteSetting},      {"MNU.", WriteMenu},       {"FLD.", WriteField},
    {"PRM.", WriteParameter},    {"LNG.", WriteLanguageText}, {"FNT.", WriteFont},
    {"BGC.", WriteBackground},   {"CLR.", WriteColour},     {"OBJ.", WriteObject},
    {"SYS.", WriteSystem},
};

}  // namespace

const std::string& SymbolContext::SignedInUser() {
  if (!signed_in_user_) {
    std::string record;
    if (!request.http.user_name.empty()) record = FindRecord(server.users(), "user", request.http.user_name);
    if (!IsSignedIn(record, request.http.password)) record.clear();
    signed_in_user_ = std::move(record);
  }
  return *signed_in_user_;
}

void WriteSymbol(std::string_view text, SymbolContext& context, std::string& out) {
  Symbol symbol{text, AsciiUpper(text)};
  std::string_view family = std::string_view(symbol.upper).substr(0, 4);
  for (const Family& known : kFamilies) {
    if (family == known.name) {
      known.write(symbol, context, out);
      return;
    }
  }
  out += "SYMBOL ";
  out += symbol.upper;
  out += "Not Found";
}

}  // namespace qh
