// The server's settings as one value: the settings records of
// settings/system.db.txt, the tables a request reads, and what is derived
// from them, parsed once when they are loaded or replaced so that a request
// reads typed values and never searches record text. A snapshot is never
// changed after it is made: a change makes a new one and the server swaps it
// in (Server::ChangeSettings, TableStore::Replace), so whoever took a
// snapshot reads one consistent set for as long as it holds it. A request
// takes one at its start.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/records/records.h"
#include "server/folders/visitor_files.h"
#include "server/settings/folder_table.h"
#include "server/settings/wizard_pages.h"

namespace qh {

// The fields of the server record that requests read.
struct ServerValues {
  bool first_run = true;          // {firstrun=run}: the start page is the welcome page once
  bool login_banner_hidden = false;  // {loginbanner=hide}
  bool thumbnails_ahead = true;   // {thumbnailsahead=no} turns it off
  std::string home_folder;        // the virtual folder that serves the site root
  std::string root_dir;           // {rootdir}, expanded; [app]\www when missing
  std::string default_doc_name;   // {defaultdoc}; index.html when missing
  std::string name;               // the server's name
  // The address rule: {ipdefault} (only "deny" denies) reversed for the {iplist}.
  bool addresses_allowed = true;
  std::string address_list;
};

// The tables a request reads, with the parsed forms it reads them through.
struct RequestTables {
  FolderTable folders;         // the virtual folders
  UploadRoots upload_roots;    // from the FTP folders
  WizardUrls wizard_urls;      // from the forms editor's pages
};

struct Settings {
  // The settings records, named as they are stored ({const=serverconf} ...).
  std::string serverconf, ftpserverconf, dnsaliasconf, dnszone;

  // Derived from the records.
  ServerValues server;
  std::string redirect, redirect_path, region;  // the name service's address and zone
  std::string style;        // the style folder's name
  std::string language;     // the configured language ("" is english)
  std::string site_root;    // the folder paths without a folder of their own map to
  HeldFolderPtr site_root_held;  // site_root held open; null when it was missing
  std::string default_doc;  // the document of a path that ends in '/'

  // Never null once the server has loaded its tables.
  std::shared_ptr<const RequestTables> tables = std::make_shared<RequestTables>();

  // A field of the server record, for the fields no request reads.
  std::string Server(std::string_view key, std::string_view def = {}) const {
    return GetField(serverconf, key, def);
  }
  // The record a forms database names ("server", "ftpserver", "dnsalias"); nullptr for others.
  const std::string* Record(std::string_view database) const;
  std::string* Record(std::string_view database);
};

using SettingsSnapshot = std::shared_ptr<const Settings>;

// The settings the records of system.db.txt give; the home folder among the
// tables' virtual folders chooses the site root.
Settings DeriveSettings(const RecordTable& system_settings,
                        std::shared_ptr<const RequestTables> tables);

// The typed fields of a server record.
ServerValues ServerValuesOf(const std::string& serverconf);

// The derived values again, from the records as they stand in settings.
void DeriveFromRecords(Settings& settings);

}  // namespace qh
