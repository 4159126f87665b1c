/*
 * Turns the XML bodies of PROPFIND, PROPPATCH and LOCK into plain structs using ParseXml. Each
 * reader requires the expected root element in the DAV namespace, walks its child elements, and
 * returns nullopt when the shape does not fit, which the caller answers with 400. A blank body
 * (only spaces, tabs, CR or LF, or nothing) has a meaning for PROPFIND (all properties) and LOCK
 * (a refresh), but it fails for PROPPATCH because the parse fails.
 */
#include "server/dav/dav_bodies.h"

#include "server/dav/dav_xml.h"

namespace qh {

namespace {

bool IsBlank(std::string_view body) {
  return body.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

PropertyName NameOf(const XmlElement& element) { return {element.ns, element.name}; }

}  // namespace

std::optional<PropfindRequest> ReadPropfind(std::string_view body) {
  PropfindRequest request;
  if (IsBlank(body)) return request;
  const auto root = ParseXml(body);
  if (!root || !root->Is(kDavNamespace, "propfind")) return std::nullopt;
  // The first child that is recognised decides, and unknown children before it are skipped; a
  // propfind whose children are all unknown, or that has none, is refused.
  for (const XmlElement* part : root->Elements()) {
    if (part->Is(kDavNamespace, "allprop")) return request;
    if (part->Is(kDavNamespace, "propname")) {
      request.kind = PropfindRequest::Kind::kPropertyNames;
      return request;
    }
    if (part->Is(kDavNamespace, "prop")) {
      request.kind = PropfindRequest::Kind::kNamed;
      // A prop with no children gives kNamed with an empty list of names.
      for (const XmlElement* name : part->Elements()) request.names.push_back(NameOf(*name));
      return request;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<PropertyChange>> ReadProppatch(std::string_view body) {
  const auto root = ParseXml(body);
  if (!root || !root->Is(kDavNamespace, "propertyupdate")) return std::nullopt;
  std::vector<PropertyChange> changes;
  for (const XmlElement* instruction : root->Elements()) {
    // Every instruction must be set or remove, or the whole body is refused; set keeps each
    // property's content serialized as XML, and remove keeps an empty value.
    const bool remove = instruction->Is(kDavNamespace, "remove");
    if (!remove && !instruction->Is(kDavNamespace, "set")) return std::nullopt;
    const XmlElement* prop = instruction->Child(kDavNamespace, "prop");
    if (!prop) return std::nullopt;
    for (const XmlElement* property : prop->Elements())
      changes.push_back({NameOf(*property), remove, remove ? std::string() : WriteXmlContent(*property)});
  }
  // A propertyupdate that names no property at all is refused.
  if (changes.empty()) return std::nullopt;
  return changes;
}

std::optional<LockRequest> ReadLockRequest(std::string_view body) {
  LockRequest request;
  if (IsBlank(body)) {
    request.refresh = true;
    return request;
  }
  const auto root = ParseXml(body);
  if (!root || !root->Is(kDavNamespace, "lockinfo")) return std::nullopt;
  const XmlElement* scope = root->Child(kDavNamespace, "lockscope");
  const XmlElement* type = root->Child(kDavNamespace, "locktype");
  // The locktype must contain write; when the scope holds both shared and exclusive, shared wins.
  if (!scope || !type || !type->Child(kDavNamespace, "write")) return std::nullopt;
  if (scope->Child(kDavNamespace, "shared"))
    request.exclusive = false;
  else if (!scope->Child(kDavNamespace, "exclusive"))
    return std::nullopt;
  // The owner element is optional, and owner stays empty without it.
  if (const XmlElement* owner = root->Child(kDavNamespace, "owner")) request.owner = WriteXmlContent(*owner);
  return request;
}

}  // namespace qh
