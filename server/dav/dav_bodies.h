// What the XML bodies of PROPFIND, PROPPATCH and LOCK ask for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

// A property's name: its namespace and local name.
struct PropertyName {
  std::string ns, name;
  bool operator==(const PropertyName&) const = default;
  bool operator<(const PropertyName& other) const {
    return ns != other.ns ? ns < other.ns : name < other.name;
  }
};

struct PropfindRequest {
  enum class Kind { kAllProperties, kPropertyNames, kNamed };
  Kind kind = Kind::kAllProperties;
  std::vector<PropertyName> names;  // kNamed: the properties asked for
};

struct PropertyChange {
  PropertyName name;
  bool remove = false;
  std::string value;  // the new value as XML (set only)
};

struct LockRequest {
  bool refresh = false;   // an empty body: refresh the locks named in If
  bool exclusive = true;  // lockscope
  std::string owner;      // the owner element's content as XML
};

// nullopt: the body is not the request's XML (400). An empty body asks for
// every property.
std::optional<PropfindRequest> ReadPropfind(std::string_view body);
// nullopt for a body that is not a propertyupdate of set and remove (400).
std::optional<std::vector<PropertyChange>> ReadProppatch(std::string_view body);
// nullopt for a body that is not a lockinfo for a write lock (400); an empty
// body is a refresh.
std::optional<LockRequest> ReadLockRequest(std::string_view body);

}  // namespace qh
