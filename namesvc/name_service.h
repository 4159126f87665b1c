// The name service: dynamic host names under zones, kept in a record file.
//
// Requests are plain GETs; what a request does is chosen by the script it names
// and by its query:
//   .../getip.pl                        the caller's address
//   .../portopen.pl?queryport=P         "open" when the caller accepts on port P
//   ...?show=1&host=H&domain=D          the name's address, "Not Set" when free
//   ...?add=1&host=H&domain=D&pw=ID&mail=M&port=P     registers the name
//   ...?delete=1&host=H&domain=D&pw=ID                removes it
//   ...?update=1&host=H&domain=D&pw=ID&url=auto&port=P&version=V   points it at the caller
//   ...?update=1&host=H&domain=D&pw=ID&url=offline                 marks it offline
// An update, offline notice or deletion for an unknown name or a wrong
// password answers "no.such.id", the same for both, so the answer tells nobody
// which names exist.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "common/records/records.h"
#include "namesvc/name_query.h"

namespace qh::namesvc {

struct NameRequest {
  std::string method;  // "GET", "HEAD", ...
  std::string path;    // the request target before '?', still percent-encoded
  std::string query;   // the text after '?'
  std::string peer;    // the caller's address as text (IPv4 dotted, or IPv6)
};

struct NameAnswer {
  int status = 200;
  std::string body;  // plain text
};

// Whether the caller accepts TCP connections on a port; the transport supplies a real probe.
using PortProbe = std::function<bool(const std::string& address, unsigned short port)>;

class NameService {
 public:
  // Names are kept in `record_file`; it is read now and replaced whole on each change.
  NameService(std::string record_file, PortProbe probe);

  // Answers one request. Safe to call from several threads at once.
  NameAnswer Handle(const NameRequest& request);

 private:
  NameAnswer Show(const QueryFields& query);
  NameAnswer Add(const QueryFields& query, const std::string& peer);
  NameAnswer Delete(const QueryFields& query);
  NameAnswer Update(const QueryFields& query, const std::string& peer);
  NameAnswer PortOpen(const QueryFields& query, const std::string& peer);
  // Index of the record of a name whose password matches, or -1.
  long FindAccount(const QueryFields& query);
  bool Save();

  std::string record_file_;
  PortProbe probe_;
  std::mutex mutex_;  // guards names_ and the file
  RecordTable names_;
};

}  // namespace qh::namesvc
