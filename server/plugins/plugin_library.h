// Loaded plug-in libraries and the table of their handles.
//
// A plug-in library is trusted code that runs inside the server process: the
// checks here keep a wrong or mismatched library from being loaded, not a
// hostile one from doing harm once loaded.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/contract/quillhaven_plugin.h"

namespace qh {

// One loaded library with its entry points; unregistered and freed when destroyed.
class PluginLibrary {
 public:
  // Loads the library at path, checks its contract version and calls its
  // register_plugin. Null (with the reason in error) when any step fails; a
  // library whose register_plugin fails is unregistered and freed again.
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string& error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& path() const { return path_; }
  qh_get_document2_fn get_document2() const { return get2_; }
  qh_get_document_fn get_document() const { return get1_; }
  qh_post_document2_fn post_document2() const { return post2_; }
  qh_post_document_fn post_document() const { return post1_; }

 private:
  PluginLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void FindEntryPoints();

  void* handle_;      // from dlopen
  std::string path_;  // the library file, passed to register and unregister
  qh_get_document2_fn get2_ = nullptr;
  qh_get_document_fn get1_ = nullptr;
  qh_post_document2_fn post2_ = nullptr;
  qh_post_document_fn post1_ = nullptr;
};

// The handle table: libraries by name (plugin-handle-<folder name>), compared
// exactly, so a request whose first segment differs in letter case from the
// folder's name finds no library.
class PluginHandles {
 public:
  // Replaces the library of an entry with that name, or adds an entry.
  void RegisterHandle(std::string name, std::unique_ptr<PluginLibrary> library);
  // The library of the first entry with exactly that name, or null.
  PluginLibrary* LookupHandle(std::string_view name) const;
  // Unregisters and frees every library, last loaded first.
  void UnloadAll();
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<PluginLibrary> library;
  };
  std::vector<Entry> entries_;
};

// The handle name of a plug-in folder.
std::string PluginHandleName(std::string_view folder_name);

// The library file a plug-in folder's settings name (plugindll of the
// {record=server} record), joined to the folder. Empty when the settings name
// none, or name anything but a plain file name inside the folder (no
// separators, no "..", no leading dot): a plug-in folder cannot make the
// server load a library from elsewhere.
std::string PluginLibraryPath(const std::string& folder_path, const std::string& settings_text);

}  // namespace qh
