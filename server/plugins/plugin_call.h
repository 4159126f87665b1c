// One request handed to a plug-in library: the buffers, the answer stream and
// the request view are made here, and what the plug-in left is taken back.
#pragma once

#include <optional>
#include <string>

#include "common/records/records.h"
#include "plugins/contract/quillhaven_plugin.h"
#include "server/plugins/plugin_library.h"

namespace qh {

// The server's tables lent for one call, in the contract's order.
struct PluginTables {
  const RecordTable& language;
  const RecordTable& style_sheet;
  const RecordTable& users;
  const RecordTable& virtual_folders;
};

// The request as a plug-in sees it.
struct PluginRequestData {
  std::string method, peer_address, referer, version, path, params, document;
  std::string user_name, password, program_folder;
  bool mobile = false;
  std::string posted;       // POST only
  std::string user_record;  // the record of user_name; empty when none
};

// What a plug-in left behind.
struct PluginCallResult {
  bool called = false;   // false: the library has no entry point for the method
  bool failed = false;   // the plug-in reported failure or threw: answer not found
  qh_answer_status status = QH_SEND_DOC;
  std::string sent_text;      // bytes sent with SendText, ahead of everything else
  std::string stream;         // the answer stream
  std::string document_path;  // GET with QH_SEND_DOC: the file to serve
  // The user record to put back into the user table: set when the plug-in
  // left a record with a non-empty user field.
  std::optional<std::string> user_record;
};

// Calls GetDocument2 (else GetDocument) of the library. A user record longer
// than the buffer holds is not passed: the plug-in sees an empty record and
// nothing is taken back, so a record is never cut.
PluginCallResult CallPluginGet(const PluginLibrary& library, const PluginTables& tables,
                               const PluginRequestData& request);
// Calls PostDocument2 (else PostDocument) with the body.
PluginCallResult CallPluginPost(const PluginLibrary& library, const PluginTables& tables,
                                const PluginRequestData& request);

}  // namespace qh
