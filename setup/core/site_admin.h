// How the desktop programs change the site's records.
//
// Two routes, chosen by who runs the program:
// - The owner of the program folder's settings (a program folder installed by
//   and for its user, or root's own) writes the record files itself and then
//   asks the server to reload, as the server reads them at start anyway.
// - Anyone else (the members of the packaged server's group) never writes the
//   files: the server's account owns them, and a second writer beside the
//   running server would lose changes. They post the change to the server's
//   own administration form (/cmd/defaultform) over loopback, signed with the
//   desktop key the server writes at each start (server/access/desktop_key.h),
//   which only the group can read. The server checks, saves and applies it.
#pragma once

#include <string>

namespace qh::setup {

enum class SiteChange {
  kSaved,
  kServerDown,  // the server does not run (no key, no answer): nothing changed
  kNotAllowed,  // this user may not change the site
  kNotSaved,    // the server or the file refused the change
};

struct SiteChangeResult {
  SiteChange outcome = SiteChange::kSaved;
  std::string text;  // for the user: what happened and what to do; empty when saved
  bool ok() const { return outcome == SiteChange::kSaved; }
  explicit operator bool() const { return ok(); }
};

// True when this process owns the settings folder and so writes the files itself.
bool WritesSettingsDirectly(const std::string& program_folder);

// The site's administration as this machine's server answers it.
class SiteAdministration {
 public:
  // The server is asked on `port`; empty: the port it wrote to the machine hive.
  explicit SiteAdministration(std::string program_folder, std::string port = {},
                              int timeout_ms = 15000);

  // Puts the record into the table `database` ("user", "folders") in place of
  // the one with the same `key_field` value, else at its end. A password field
  // is given in clear: the server stores its hash.
  SiteChangeResult PutRecord(const std::string& database, const std::string& key_field,
                             const std::string& record) const;
  // Sets the given fields of the settings record `database` ("server").
  SiteChangeResult SetSettings(const std::string& database, const std::string& fields) const;

 private:
  SiteChangeResult Post(const std::string& body) const;
  SiteChangeResult PostOnce(const std::string& body, int& status) const;

  std::string folder_;
  std::string port_;
  int timeout_ms_;
};

// The port this machine's server last wrote to the machine hive (empty when none).
std::string HiveServerPort();
// The same, only when a server answers there now; otherwise empty.
std::string RunningServerPort();

// The body of a form post that writes `fields` into record `record_id` of
// `database` ("database=user&record=user3&user.name=value...").
std::string FormPostBody(const std::string& database, const std::string& record_id,
                         const std::string& fields);

}  // namespace qh::setup
