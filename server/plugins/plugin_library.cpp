/*
 * Loads plug-in shared libraries with dlopen and keeps them in a table keyed by name. Load opens
 * the file, requires a register_plugin symbol and a matching contract version, looks up the four
 * optional entry points and calls register_plugin. From the moment a PluginLibrary exists, its
 * destructor calls unregister_plugin if exported and then dlclose, so the table's unique_ptrs
 * decide when a library is freed. PluginLibraryPath turns a folder's settings into the file Load
 * opens.
 */
#include "server/plugins/plugin_library.h"

#include <dlfcn.h>

#include <algorithm>

#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh {

namespace {

template <typename Fn>
Fn Symbol(void* handle, const char* name) {
  // Null when the symbol is missing; the cast assumes the library exports it with the contract's
  // signature.
  return reinterpret_cast<Fn>(::dlsym(handle, name));
}

std::string DlError() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

bool IsPlainFileName(std::string_view name) {
  // A leading dot rules out "." and ".." as well as hidden names; with both slash kinds rejected
  // the name cannot leave the folder. For example, "gallery.so" passes, while "../x.so" and
  // "sub/x.so" fail.
  if (name.empty() || name.front() == '.' || name.size() > 255) return false;
  return std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c == '/' || c == '\\' || c < 0x20 || c == 0x7f;
  });
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string& error) {
  // RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = "cannot load " + path + ": " + DlError();
    return nullptr;
  }
  auto version = Symbol<qh_contract_version_fn>(handle, "qh_plugin_contract_version");
  auto do_register = Symbol<qh_register_fn>(handle, "register_plugin");
  if (!do_register) {
    error = path + " has no register_plugin";
    ::dlclose(handle);
    return nullptr;
  }
  // A library built against another contract would read our structures
  // wrongly: refuse it before any of its entry points is called. (Its static
  // constructors have run already, at dlopen: the folder check is what keeps
  // foreign code out.)
  if (!version || version() != QH_PLUGIN_CONTRACT_VERSION) {
    error = path + " was built for another plug-in contract (" +
            (version ? std::to_string(version()) : std::string("none")) + ", this server speaks " +
            std::to_string(QH_PLUGIN_CONTRACT_VERSION) + ")";
    ::dlclose(handle);
    return nullptr;
  }
  // From here the destructor owns the handle, so a failure below frees it through the unique_ptr
  // instead of an explicit dlclose.
  std::unique_ptr<PluginLibrary> library(new PluginLibrary(handle, path));
  library->FindEntryPoints();
  bool registered = false;
  try {
    // A negative result counts as failure, as does an exception; 0 and above are success.
    registered = do_register(path.c_str()) >= 0;
  } catch (...) {
  }
  if (!registered) {
    error = "register_plugin of " + path + " failed";
    return nullptr;  // the destructor unregisters and frees it
  }
  return library;
}

void PluginLibrary::FindEntryPoints() {
  get2_ = Symbol<qh_get_document2_fn>(handle_, "GetDocument2");
  get1_ = Symbol<qh_get_document_fn>(handle_, "GetDocument");
  post2_ = Symbol<qh_post_document2_fn>(handle_, "PostDocument2");
  post1_ = Symbol<qh_post_document_fn>(handle_, "PostDocument");
}

PluginLibrary::~PluginLibrary() {
  try {
    if (auto unregister = Symbol<qh_unregister_fn>(handle_, "unregister_plugin"))
      unregister(path_.c_str(), 0);
  } catch (...) {
    // Errors while unloading are ignored.
  }
  ::dlclose(handle_);
}

void PluginHandles::RegisterHandle(std::string name, std::unique_ptr<PluginLibrary> library) {
  for (Entry& entry : entries_) {
    if (entry.name == name) {
      // The replaced library is destroyed by this assignment, which unregisters and frees it.
      entry.library = std::move(library);
      return;
    }
  }
  entries_.push_back({std::move(name), std::move(library)});
}

PluginLibrary* PluginHandles::LookupHandle(std::string_view name) const {
  for (const Entry& entry : entries_)
    if (entry.name == name) return entry.library.get();
  return nullptr;
}

void PluginHandles::UnloadAll() {
  while (!entries_.empty()) entries_.pop_back();
}

std::string PluginHandleName(std::string_view folder_name) {
  return "plugin-handle-" + std::string(folder_name);
}

std::string PluginLibraryPath(const std::string& folder_path, const std::string& settings_text) {
  RecordTable settings = SplitRecordLines(settings_text);
  std::string name = GetField(FindRecord(settings, "record", "server"), "plugindll");
  if (!IsPlainFileName(name)) return {};
  std::string path = folder_path;
  // For example, folder "plugins/gallery" with plugindll "gallery.so" gives
  // "plugins/gallery/gallery.so"; a folder already ending in '/' gets no second one.
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

}  // namespace qh
