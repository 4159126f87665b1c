// The XML of WebDAV requests read into a small tree, and written back: a
// property's value is kept as XML text and sent again as it came.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

inline constexpr std::string_view kDavNamespace = "DAV:";

// An element, or (with an empty name) a run of text inside one.
struct XmlElement {
  struct Attribute {
    std::string ns, name, value;
  };
  std::string ns;    // the namespace name (a URI); empty for none
  std::string name;  // the local name; empty for a text node
  std::string text;  // a text node's characters
  std::vector<Attribute> attributes;
  std::vector<XmlElement> children;  // elements and text nodes in document order

  bool IsText() const { return name.empty(); }
  bool Is(std::string_view ns_name, std::string_view local) const {
    return name == local && ns == ns_name;
  }
  // The first child element of that name, or nullptr.
  const XmlElement* Child(std::string_view ns_name, std::string_view local) const;
  // The child elements, text left out.
  std::vector<const XmlElement*> Elements() const;
};

// The document's root element; nullopt when the text is not well-formed XML
// with namespaces, declares a document type (entities are never expanded), or
// nests deeper or holds more elements than a WebDAV request needs.
std::optional<XmlElement> ParseXml(std::string_view text);

// The element as XML, each element declaring its own namespace, so that it
// reads the same wherever it is put.
std::string WriteXml(const XmlElement& element);
// The children of the element as XML: a property's value.
std::string WriteXmlContent(const XmlElement& element);

// Text escaped for an XML text node or an attribute in double quotes (bytes
// that are not well-formed UTF-8 become U+FFFD, as on pages).
std::string XmlEscape(std::string_view text);

}  // namespace qh
