/*
 * Renders PROPFIND results. Each resource becomes one response element: properties found go under
 * a 200 propstat, and named properties that are absent go under a 404 propstat. Live values come
 * from the resource's stat record and the locks passed in. Dead ones come from the stored values,
 * which are inserted as XML. It also derives entity tags from stat data and renders a lock as
 * activelock XML, which LOCK's answer uses as well.
 */
#include "server/dav/dav_propfind.h"

#include <ctime>

#include "server/dav/dav_reply.h"
#include "server/dav/dav_xml.h"
#include "server/http/answers.h"
#include "server/http/content_types.h"

namespace qh {

namespace {

// The order in which allprop and propname list live properties. IsLiveProperty checks names
// against the same list.
const char* const kLiveNames[] = {"creationdate", "displayname",  "getcontentlength", "getcontenttype",
                                  "getetag",      "getlastmodified", "resourcetype",   "supportedlock",
                                  "lockdiscovery"};

std::string IsoDate(std::time_t seconds) {
  std::tm parts {};
  gmtime_r(&seconds, &parts);
  char text[32];
  // UTC in the ISO 8601 form that creationdate uses.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// A name shown as text, without the control characters XML cannot hold.
std::string ShownName(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return XmlEscape(text);
}

std::string DisplayName(const DavResource& resource) {
  const DavTarget& target = resource.target;
  // The top shows "dav", a folder root shows its folder_name, and anything deeper shows its last
  // name.
  if (target.IsTop()) return "dav";
  return target.names.empty() ? target.folder_name : target.names.back();
}

constexpr std::string_view kSupportedLock =
    "<D:lockentry><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>"
    "<D:lockentry><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>";

// The value of a live property, or false when the resource has none of that name.
bool LiveValue(const DavResource& resource, const std::vector<DavLock>& locks, std::string_view name,
               std::string& value) {
  const struct stat& st = resource.status;
  // The top has an all-zero stat, so the current time stands in for its dates.
  const std::time_t modified = resource.target.IsTop() ? std::time(nullptr) : st.st_mtime;
  // A file gets an empty resourcetype, which AppendLive writes as "<D:resourcetype/>".
  if (name == "resourcetype") value = resource.collection ? "<D:collection/>" : "";
  else if (name == "displayname") value = ShownName(DisplayName(resource));
  else if (name == "creationdate") value = IsoDate(modified);
  else if (name == "getlastmodified") value = HttpDate(modified);
  else if (name == "supportedlock") value = kSupportedLock;
  else if (name == "lockdiscovery") {
    value.clear();
    for (const DavLock& lock : locks) value += ActiveLockXml(lock);
  } else if (resource.collection) return false;
  else if (name == "getcontentlength") value = std::to_string(st.st_size);
  else if (name == "getcontenttype") value = ContentTypeFor(DisplayName(resource));
  else if (name == "getetag") value = XmlEscape(ETagOf(st));
  else return false;
  return true;
}

void AppendLive(std::string& out, std::string_view name, const std::string& value) {
  out += "<D:";
  out += name;
  // An empty value also gives the self-closing form that propname uses.
  if (value.empty()) {
    out += "/>";
    return;
  }
  out += '>' + value + "</D:";
  out += name;
  out += '>';
}

std::string Propstat(const std::string& props, int status) {
  return "<D:propstat><D:prop>" + props + "</D:prop><D:status>" + StatusLine(status) + "</D:status></D:propstat>";
}

}  // namespace

std::string ETagOf(const struct stat& status) {
  char text[80];
  // Three hex numbers in quotes: inode, size, and modification time in nanoseconds. The longest
  // possible form fits the buffer with room to spare.
  std::snprintf(text, sizeof text, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(status.st_ino),
                static_cast<unsigned long long>(status.st_size),
                static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ULL +
                    static_cast<unsigned long long>(status.st_mtim.tv_nsec));
  return text;
}

bool IsLiveProperty(const PropertyName& name) {
  // Only names in the DAV: namespace can be live.
  if (name.ns != kDavNamespace) return false;
  for (const char* live : kLiveNames)
    if (name.name == live) return true;
  return false;
}

std::string PropertyXml(const PropertyName& name, std::string_view value) {
  // With no namespace, xmlns="" undoes any default namespace. Otherwise the prefix P is declared
  // on the element itself, so ns "urn:x", name "color", value "red" gives <P:color
  // xmlns:P="urn:x">red</P:color>.
  const std::string tag = name.ns.empty() ? name.name : "P:" + name.name;
  std::string out = "<" + tag + (name.ns.empty() ? " xmlns=\"\"" : " xmlns:P=\"" + XmlEscape(name.ns) + "\"");
  if (value.empty()) return out + "/>";
  out += '>';
  out += value;
  return out + "</" + tag + '>';
}

std::string PropfindResponse(const DavResource& resource, const PropfindRequest& request,
                             const DeadProperties::Values& dead, const std::vector<DavLock>& locks) {
  std::string found, missing, value;
  using Kind = PropfindRequest::Kind;
  if (request.kind == Kind::kNamed) {
    for (const PropertyName& name : request.names) {
      // A DAV: name without a live value, such as getetag on a collection, is still looked up
      // among the dead properties.
      if (name.ns == kDavNamespace && LiveValue(resource, locks, name.name, value)) {
        AppendLive(found, name.name, value);
      } else if (const auto stored = dead.find(name); stored != dead.end()) {
        found += PropertyXml(name, stored->second);
      } else {
        missing += PropertyXml(name, {});
      }
    }
  } else {
    // Covers allprop and propname; propname keeps the names and drops the values.
    const bool names_only = request.kind == Kind::kPropertyNames;
    for (const char* live : kLiveNames)
      if (LiveValue(resource, locks, live, value)) AppendLive(found, live, names_only ? std::string() : value);
    for (const auto& [name, stored] : dead) found += PropertyXml(name, names_only ? std::string() : stored);
  }
  std::string out = "<D:response><D:href>" + XmlEscape(resource.target.Href(resource.collection)) + "</D:href>";
  // A propstat with nothing in it is left out.
  if (!found.empty()) out += Propstat(found, 200);
  if (!missing.empty()) out += Propstat(missing, 404);
  return out + "</D:response>\n";
}

std::string ActiveLockXml(const DavLock& lock) {
  std::string out = "<D:activelock><D:locktype><D:write/></D:locktype><D:lockscope>";
  out += lock.exclusive ? "<D:exclusive/>" : "<D:shared/>";
  out += "</D:lockscope><D:depth>";
  out += lock.infinite ? "infinity" : "0";
  out += "</D:depth>";
  // The owner is inserted as the stored XML, unescaped; the token and the lockroot are escaped.
  if (!lock.owner.empty()) out += "<D:owner>" + lock.owner + "</D:owner>";
  // The granted time-out, not the time left.
  out += "<D:timeout>Second-" + std::to_string(lock.timeout_seconds) + "</D:timeout>";
  out += "<D:locktoken><D:href>" + XmlEscape(lock.token) + "</D:href></D:locktoken>";
  out += "<D:lockroot><D:href>" + XmlEscape(lock.href) + "</D:href></D:lockroot></D:activelock>";
  return out;
}

}  // namespace qh
