// The server's settings as one value: the settings records of
// settings/system.db.txt and what is derived from them. A snapshot is never
// changed after it is made: a change makes a new one and the server swaps it
// in (Server::ChangeSettings), so whoever took a snapshot reads one
// consistent set for as long as it holds it. A request takes one at its start.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/records/records.h"

namespace qh {

struct Settings {
  // The settings records, named as they are stored ({const=serverconf} ...).
  std::string serverconf, ftpserverconf, dnsaliasconf, dnszone;

  // Derived from the records.
  std::string redirect, redirect_path, region;  // the name service's address and zone
  std::string style;        // the style folder's name
  std::string language;     // the configured language ("" is english)
  std::string site_root;    // the folder paths without a folder of their own map to
  std::string default_doc;  // the document of a path that ends in '/'

  // A field of the server record.
  std::string Server(std::string_view key, std::string_view def = {}) const {
    return GetField(serverconf, key, def);
  }
  // The record a forms database names ("server", "ftpserver", "dnsalias"); nullptr for others.
  const std::string* Record(std::string_view database) const;
  std::string* Record(std::string_view database);
};

using SettingsSnapshot = std::shared_ptr<const Settings>;

// The settings the records of system.db.txt give; the home folder's record
// among the virtual folders chooses the site root.
Settings DeriveSettings(const RecordTable& system_settings, const RecordTable& virtual_folders);

// The derived values again, from the records as they stand in settings.
void DeriveFromRecords(Settings& settings, const RecordTable& virtual_folders);

}  // namespace qh
