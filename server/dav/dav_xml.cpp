/*
 * Reads the XML of a WebDAV request with expat in namespace mode into an XmlElement tree, and
 * writes such trees back. ParseXml feeds the whole body in a single call: StartElement appends
 * each element to the innermost open one and pushes it, EndElement pops it, and Characters adds to
 * a trailing text node. Exceeding the depth or element limit, or a document type, stops the parser
 * through ParseState::Refuse. When written back, each element declares its own default namespace
 * and each namespaced attribute gets its own prefix, so the text does not depend on where it is
 * pasted.
 */
#include "server/dav/dav_xml.h"

#include <expat.h>

#include "common/html/html_escape.h"

namespace qh {

namespace {

// A request's XML is a few levels deep; this is far beyond any client's.
constexpr int kMaxDepth = 64;
// A cap on all elements in one body, counted across every level.
constexpr int kMaxElements = 20000;
// Expat joins a namespace URI and a local name with this byte; SplitName cuts at it.
constexpr char kNamespaceSeparator = '\x01';

struct ParseState {
  XML_Parser parser = nullptr;
  // Only the innermost element's children vector is ever added to, so the ancestors these pointers
  // refer to never move while they are still open.
  std::vector<XmlElement*> open;  // the elements being read, innermost last
  std::optional<XmlElement> root;
  int elements = 0;
  // Tells a refusal apart even though stopping the parser already makes XML_Parse fail.
  bool refused = false;

  void Refuse() {
    refused = true;
    // XML_FALSE stops the parser for good, with no resuming.
    XML_StopParser(parser, XML_FALSE);
  }
};

// "uri\x01local" (a name in a namespace) or "local".
void SplitName(const char* expat_name, std::string& ns, std::string& local) {
  const std::string_view full(expat_name);
  const size_t mark = full.find(kNamespaceSeparator);
  if (mark == std::string_view::npos) {
    ns.clear();
    local = std::string(full);
    return;
  }
  ns = std::string(full.substr(0, mark));
  local = std::string(full.substr(mark + 1));
}

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<ParseState*>(data);
  // The check comes before the push: with 64 elements open, a 65th level is refused.
  if (static_cast<int>(state.open.size()) >= kMaxDepth || ++state.elements > kMaxElements) {
    state.Refuse();
    return;
  }
  XmlElement element;
  SplitName(name, element.ns, element.name);
  // Expat passes the attributes as name and value pairs, ended by a null name.
  for (int i = 0; attributes[i]; i += 2) {
    XmlElement::Attribute attribute;
    SplitName(attributes[i], attribute.ns, attribute.name);
    attribute.value = attributes[i + 1];
    element.attributes.push_back(std::move(attribute));
  }
  if (state.open.empty()) {
    state.root = std::move(element);
    // The first element becomes the root, and the parser points into the optional's own storage.
    state.open.push_back(&*state.root);
    return;
  }
  auto& siblings = state.open.back()->children;
  siblings.push_back(std::move(element));
  state.open.push_back(&siblings.back());
}

void XMLCALL EndElement(void* data, const XML_Char*) {
  auto& state = *static_cast<ParseState*>(data);
  if (!state.open.empty()) state.open.pop_back();
}

void XMLCALL Characters(void* data, const XML_Char* text, int length) {
  auto& state = *static_cast<ParseState*>(data);
  if (state.open.empty()) return;
  auto& children = state.open.back()->children;
  // Expat may split one run of text across several calls; they join into one text node, and text
  // after a child element starts a new one.
  if (children.empty() || !children.back().IsText()) children.emplace_back();
  children.back().text.append(text, static_cast<size_t>(length));
}

// No document type: its entities could expand a small body into a large one.
void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<ParseState*>(data)->Refuse();
}

void AppendOpenTag(std::string& out, const XmlElement& element) {
  out += '<';
  out += element.name;
  // Even an empty namespace is written out, as xmlns="", so an element without a namespace does
  // not take on a surrounding default.
  out += " xmlns=\"";
  out += XmlEscape(element.ns);
  out += '"';
  int prefix = 0;
  for (const auto& attribute : element.attributes) {
    out += ' ';
    if (!attribute.ns.empty()) {
      // Prefixes run a0, a1 and so on within each element, one declaration for each namespaced
      // attribute.
      const std::string name = "a" + std::to_string(prefix++);
      out += "xmlns:" + name + "=\"" + XmlEscape(attribute.ns) + "\" " + name + ':';
    }
    out += attribute.name + "=\"" + XmlEscape(attribute.value) + '"';
  }
  out += '>';
}

void AppendXml(std::string& out, const XmlElement& element) {
  if (element.IsText()) {
    out += XmlEscape(element.text);
    return;
  }
  AppendOpenTag(out, element);
  for (const XmlElement& child : element.children) AppendXml(out, child);
  // The closing tag needs no prefix because the namespace is a default declaration.
  out += "</" + element.name + '>';
}

}  // namespace

const XmlElement* XmlElement::Child(std::string_view ns_name, std::string_view local) const {
  for (const XmlElement& child : children)
    if (child.Is(ns_name, local)) return &child;
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Elements() const {
  std::vector<const XmlElement*> out;
  for (const XmlElement& child : children)
    if (!child.IsText()) out.push_back(&child);
  return out;
}

std::optional<XmlElement> ParseXml(std::string_view text) {
  ParseState state;
  state.parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
  if (!state.parser) return std::nullopt;
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(state.parser, Characters);
  XML_SetStartDoctypeDeclHandler(state.parser, StartDoctype);
  const bool parsed = XML_Parse(state.parser, text.data(), static_cast<int>(text.size()), XML_TRUE) ==
                      XML_STATUS_OK;
  // The parser is freed before either outcome is looked at; the tree lives in state, not in the
  // parser.
  XML_ParserFree(state.parser);
  if (!parsed || state.refused) return std::nullopt;
  return std::move(state.root);
}

std::string WriteXml(const XmlElement& element) {
  std::string out;
  AppendXml(out, element);
  return out;
}

std::string WriteXmlContent(const XmlElement& element) {
  std::string out;
  // Only the children are written, which is the form in which a property's value is kept.
  for (const XmlElement& child : element.children) AppendXml(out, child);
  return out;
}

// The page escaping serves XML too (&#39; is a character reference in both),
// but for the carriage return, which a parser would read back as a line feed.
std::string XmlEscape(std::string_view text) {
  std::string escaped = HtmlEscape(text);
  // The search goes on from the replacement, which holds no '\r', so every carriage return is
  // replaced exactly once.
  for (size_t at = escaped.find('\r'); at != std::string::npos; at = escaped.find('\r', at))
    escaped.replace(at, 1, "&#13;");
  return escaped;
}

}  // namespace qh
