/*
 * Carries out name-service requests on an in-memory table loaded from the record file at
 * construction, and writes the whole table back after each change. Handle chooses the action by
 * the last path segment, then by the first of show, add, delete and update that equals "1", in
 * that order. Each action checks its fields before taking mutex_, and holds the lock while it
 * reads, changes and saves names_, so requests touch the table one at a time. FindAccount is
 * called only under that lock, and ties a name to its stored password hash.
 */
#include "namesvc/name_service.h"

#include <ctime>

#include "common/access/password.h"
#include "common/records/record_file.h"

namespace qh::namesvc {

namespace {

constexpr std::string_view kUnknownAccount = "no.such.id";

NameAnswer Refuse(std::string why) {
  return {400, std::move(why)};
}

// "/cgi/GetIP.pl" gives "GetIP.pl", which Handle lowers to "getip.pl"; a path without '/' is
// returned whole.
std::string LastSegment(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The record key of a name: host and domain, lower-cased, joined by '.'.
// Both are plain names, so the key never holds record syntax.
std::string NameKey(const QueryFields& query) {
  // host "Home" and domain "Example.org" give "home.example.org".
  return AsciiLower(Field(query, "host") + "." + Field(query, "domain"));
}

bool HasPlainName(const QueryFields& query) {
  return IsPlainLabel(Field(query, "host")) && IsPlainDomain(Field(query, "domain"));
}

std::string Now() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  // UTC, so the stamp does not depend on the server's zone.
  gmtime_r(&now, &parts);
  char text[16];
  // Fourteen digits and the terminator fit in 16 bytes.
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
  return text;
}

// Checks the optional fields an add or update stores as they are.
bool StorableExtras(const QueryFields& query) {
  // Empty port, mail and version all pass, so an add or update may leave them out.
  std::string port = Field(query, "port");
  return (port.empty() || IsPort(port)) && IsStorableText(Field(query, "mail"), 254) &&
         IsStorableText(Field(query, "version"), 200);
}

}  // namespace

NameService::NameService(std::string record_file, PortProbe probe)
    : record_file_(std::move(record_file)), probe_(std::move(probe)) {
  // Read once; later requests use only the table in memory.
  LoadRecordList(record_file_, names_);
}

bool NameService::Save() {
  return SaveRecordList(record_file_, names_);
}

NameAnswer NameService::Handle(const NameRequest& request) {
  // HEAD is answered like GET; the transport leaves out the body.
  if (request.method != "GET" && request.method != "HEAD") return {405, "only GET is answered"};
  const QueryFields query = ParseQuery(request.query);
  const std::string script = AsciiLower(LastSegment(request.path));
  // These two need no name, no password and no lock.
  if (script == "getip.pl") return {200, request.peer};
  if (script == "portopen.pl") return PortOpen(query, request.peer);
  if (Field(query, "show") == "1") return Show(query);
  if (Field(query, "add") == "1") return Add(query, request.peer);
  if (Field(query, "delete") == "1") return Delete(query);
  if (Field(query, "update") == "1") return Update(query, request.peer);
  return {404, "unknown request"};
}

NameAnswer NameService::Show(const QueryFields& query) {
  if (!HasPlainName(query)) return Refuse("invalid host name");
  std::lock_guard<std::mutex> lock(mutex_);
  std::string record = FindRecord(names_, "name", NameKey(query));
  if (record.empty()) return {200, "Not Set"};
  return {200, GetField(record, "ip", "0.0.0.0")};
}

long NameService::FindAccount(const QueryFields& query) {
  long index = FindRecordIndex(names_, "name", NameKey(query));
  if (index < 0) return -1;
  std::string secret = Field(query, "pw");
  // A secret that fails the syntax check gives -1, just like a wrong one or an unknown name.
  if (!IsPlainSecret(secret) || !VerifyPassword(GetField(names_[index], "pw"), secret)) return -1;
  return index;
}

NameAnswer NameService::Add(const QueryFields& query, const std::string& peer) {
  if (!HasPlainName(query)) return Refuse("invalid host name");
  if (!IsPlainSecret(Field(query, "pw"))) return Refuse("invalid pw");
  if (!StorableExtras(query)) return Refuse("invalid port, mail or version");
  std::lock_guard<std::mutex> lock(mutex_);
  long index = FindRecordIndex(names_, "name", NameKey(query));
  // An existing name may be added again only with its password, which refreshes its extras;
  // otherwise 409.
  if (index >= 0 && FindAccount(query) != index) return {409, "taken"};
  std::string record = index >= 0 ? names_[index] : std::string();
  // Only a new record gets name, hash, address and status; a repeated add keeps these.
  if (index < 0) {
    SetField(record, "name", NameKey(query));
    SetField(record, "host", AsciiLower(Field(query, "host")));
    SetField(record, "domain", AsciiLower(Field(query, "domain")));
    SetField(record, "pw", HashPassword(Field(query, "pw")));
    SetField(record, "ip", peer);
    SetField(record, "status", "offline");
  }
  // Unlike Update, Add always overwrites these three, storing empty text for an absent field.
  SetField(record, "mail", Field(query, "mail"));
  SetField(record, "port", Field(query, "port"));
  SetField(record, "version", Field(query, "version"));
  SetField(record, "updated", Now());
  PutRecord(names_, "name", NameKey(query), record);
  // names_ already holds the change here; the 500 only reports that the file was not written.
  if (!Save()) return {500, "cannot save"};
  return {200, "ok"};
}

NameAnswer NameService::Delete(const QueryFields& query) {
  if (!HasPlainName(query)) return Refuse("invalid host name");
  std::lock_guard<std::mutex> lock(mutex_);
  long index = FindAccount(query);
  if (index < 0) return {200, std::string(kUnknownAccount)};
  // Erasing shifts later indices; that is harmless because the lock is held until Save returns.
  names_.erase(names_.begin() + index);
  if (!Save()) return {500, "cannot save"};
  return {200, "deleted"};
}

NameAnswer NameService::Update(const QueryFields& query, const std::string& peer) {
  if (!HasPlainName(query)) return Refuse("invalid host name");
  const std::string url = AsciiLower(Field(query, "url"));
  // Lowered first, so "AUTO" is accepted.
  if (url != "auto" && url != "offline") return Refuse("url must be auto or offline");
  if (!StorableExtras(query)) return Refuse("invalid port, mail or version");
  std::lock_guard<std::mutex> lock(mutex_);
  long index = FindAccount(query);
  if (index < 0) return {200, std::string(kUnknownAccount)};
  // Edited in place through this reference while the lock is held.
  std::string& record = names_[index];
  if (url == "offline") {
    SetField(record, "status", "offline");
  } else {
    SetField(record, "ip", peer);
    SetField(record, "status", "online");
    // Changed only when the field is present; a present but empty value clears it.
    if (HasField(query, "port")) SetField(record, "port", Field(query, "port"));
    if (HasField(query, "version")) SetField(record, "version", Field(query, "version"));
  }
  SetField(record, "updated", Now());
  if (!Save()) return {500, "cannot save"};
  // For url=auto the answer is "good " followed by the caller's address.
  return {200, url == "offline" ? "offline" : "good " + peer};
}

NameAnswer NameService::PortOpen(const QueryFields& query, const std::string& peer) {
  std::string port = Field(query, "queryport");
  if (!IsPort(port)) return Refuse("invalid port");
  // Without a probe the answer is "closed". stoi cannot fail after IsPort, and 65535 fits in
  // unsigned short.
  bool open = probe_ && probe_(peer, static_cast<unsigned short>(std::stoi(port)));
  return {200, open ? "open" : "closed"};
}

}  // namespace qh::namesvc
