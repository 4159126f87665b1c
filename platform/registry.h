// Stand-in for the system registry: a few named values that cross programs.
//
// Each hive is one record file; each value one record
// `{key=\software\quillhaven\}{name=port}{value=8080}`.
//   machine hive: $QH_REGISTRY_ROOT/machine.reg.txt, else <program folder>/var/machine.reg.txt
//   user hive:    $QH_REGISTRY_ROOT/user.reg.txt, else $XDG_CONFIG_HOME (or ~/.config)/quillhaven/user.reg.txt
// The user hive is created with mode 0600, since it holds a password; the
// machine hive 0640, for the desktop programs of the server's group.
#pragma once

#include <optional>
#include <string>

namespace qh::platform {

enum class Hive { LocalMachine, CurrentUser };

// The file that holds a hive.
std::string HiveFile(Hive hive);

// The value, or nothing when the hive, key or value does not exist.
std::optional<std::string> RegistryRead(Hive hive, const std::string& key, const std::string& name);

// Writes the value, creating the hive file and its folder when needed; false on failure.
bool RegistryWrite(Hive hive, const std::string& key, const std::string& name,
                   const std::string& value);

// Removes the value; true when it is gone afterwards.
bool RegistryDelete(Hive hive, const std::string& key, const std::string& name);

}  // namespace qh::platform
