#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/files/app_path.h"
#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh::platform {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : fallback;
}

// Records of a hive are matched on key and name together, without letter case.
long FindValue(const RecordTable& table, const std::string& key, const std::string& name) {
  for (size_t i = 0; i < table.size(); ++i)
    if (HasField(table[i], "key", key) && HasField(table[i], "name", name))
      return static_cast<long>(i);
  return -1;
}

bool SaveHive(Hive hive, const RecordTable& table) {
  const std::string file = HiveFile(hive);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  if (!std::filesystem::exists(file)) {
    // The user hive holds a password; the machine hive only what the desktop
    // programs of the server's group read (the port, the program folder).
    const mode_t mode = hive == Hive::CurrentUser ? 0600 : 0640;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::close(fd);
  }
  return SaveRecordList(file, table);
}

}  // namespace

std::string HiveFile(Hive hive) {
  const char* root = std::getenv("QH_REGISTRY_ROOT");
  const bool machine = hive == Hive::LocalMachine;
  if (root && *root) return std::string(root) + (machine ? "/machine.reg.txt" : "/user.reg.txt");
  // Each program folder has its own machine hive, so that two installations
  // on one machine (the packaged one and a folder of one's own) never share
  // a port or a program folder; the package links var/ to its data.
  if (machine) return ProgramFolder() + "var/machine.reg.txt";
  std::string config = EnvOr("XDG_CONFIG_HOME", EnvOr("HOME", "/tmp") + "/.config");
  return config + "/quillhaven/user.reg.txt";
}

std::optional<std::string> RegistryRead(Hive hive, const std::string& key, const std::string& name) {
  RecordTable table;
  if (!LoadRecordList(HiveFile(hive), table)) return std::nullopt;
  long i = FindValue(table, key, name);
  if (i < 0) return std::nullopt;
  return GetField(table[static_cast<size_t>(i)], "value");
}

bool RegistryWrite(Hive hive, const std::string& key, const std::string& name,
                   const std::string& value) {
  RecordTable table;
  LoadRecordList(HiveFile(hive), table);
  std::string record;
  SetField(record, "key", key);
  SetField(record, "name", name);
  SetField(record, "value", value);
  long i = FindValue(table, key, name);
  if (i < 0)
    table.push_back(record);
  else
    table[static_cast<size_t>(i)] = record;
  return SaveHive(hive, table);
}

bool RegistryDelete(Hive hive, const std::string& key, const std::string& name) {
  RecordTable table;
  if (!LoadRecordList(HiveFile(hive), table)) return true;
  long i = FindValue(table, key, name);
  if (i < 0) return true;
  table.erase(table.begin() + i);
  return SaveHive(hive, table);
}

}  // namespace qh::platform
