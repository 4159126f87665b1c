#include "platform/service_manager.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/records/record_file.h"
#include "platform/process_run.h"
#include "platform/program_trust.h"

namespace qh::platform {

namespace {

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// systemd reads '%' as a specifier and '\' as an escape; a path that holds
// either, or a space, is quoted so that it reaches exec() unchanged.
std::string UnitPathValue(const std::string& path) {
  std::string out;
  bool quote = false;
  for (char c : path) {
    if (c == '%') out += '%';
    if (c == '\\' || c == '"') out += '\\';
    if (c == ' ' || c == '\\' || c == '"') quote = true;
    out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

// The sandbox. Published folders may lie anywhere (often in /home) and
// thumbnails and FTP uploads are written beside them, so the file system
// stays visible and writable where the account may write, except the
// operating system's own folders. The kernel, devices, clocks and other
// users' processes are out of reach.
constexpr std::string_view kSandbox =
    "NoNewPrivileges=yes\n"
    "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
    "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
    "ProtectSystem=full\n"
    "PrivateTmp=yes\n"
    "PrivateDevices=yes\n"
    "PrivateMounts=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "ProtectProc=invisible\n"
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallFilter=~@privileged @resources\n"
    "SystemCallErrorNumber=EPERM\n"
    "UMask=0027\n";

}  // namespace

SystemdPaths DefaultSystemdPaths() {
  const char* folder = std::getenv("QH_SYSTEMD_UNIT_DIR");
  return {"systemctl", folder && *folder ? folder : "/etc/systemd/system"};
}

bool SystemdRunning() {
  struct stat st {};
  return ::lstat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UnitName(const std::string& service_name) {
  std::string name;
  for (char c : service_name) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  constexpr std::string_view kSuffix = " service";
  if (name.size() > kSuffix.size() && name.ends_with(kSuffix)) name.resize(name.size() - kSuffix.size());
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return name + ".service";
}

std::string UnitText(const ServiceUnit& unit) {
  const std::string folder = WithoutTrailingSlash(unit.program_folder);
  std::string text =
      "# Written by qhservice -i; qhservice -d removes it.\n"
      "[Unit]\n"
      "Description=" + unit.description + "\n"
      "Wants=network-online.target\n"
      "After=network-online.target\n"
      "\n"
      "[Service]\n"
      "Type=notify\n"
      "ExecStart=" + UnitPathValue(unit.program) + "\n"
      "WorkingDirectory=" + UnitPathValue(folder) + "\n";
  if (!unit.user.empty()) text += "User=" + unit.user + "\n";
  text +=
      "Restart=on-failure\n"
      "RestartSec=5\n"
      "LimitNOFILE=65536\n"
      "TimeoutStopSec=30\n";
  text += kSandbox;
  // The program folder may lie below /usr or /etc (a packaged install links
  // its variable folders elsewhere, but a plain one does not).
  text += "ReadWritePaths=" + UnitPathValue(folder) + "\n";
  text += "\n[Install]\nWantedBy=multi-user.target\n";
  return text;
}

std::string FolderOwner(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || st.st_uid == 0) return {};
  const passwd* pw = ::getpwuid(st.st_uid);
  return pw ? pw->pw_name : std::to_string(st.st_uid);
}

ServiceManager::ServiceManager(SystemdPaths paths) : paths_(std::move(paths)) {}

std::string ServiceManager::UnitPath(const std::string& service_name) const {
  return WithoutTrailingSlash(paths_.unit_folder) + "/" + UnitName(service_name);
}

ServiceError ServiceManager::WriteUnit(const std::string& service_name,
                                       const ServiceUnit& unit) const {
  for (const std::string* value : {&unit.description, &unit.program, &unit.program_folder, &unit.user})
    if (HasControlByte(*value))
      return {EINVAL, "a control character in a unit file's value: " + *value};
  // Only root writes where systemd reads units, to run the program at every start.
  if (::geteuid() == 0)
    if (std::string why = UntrustedProgramReason(unit.program_folder, unit.program, RunAs::SettingsOwner);
        !why.empty())
      return {EPERM, why};
  const std::string path = UnitPath(service_name);
  // A masked unit is a link to /dev/null; writing through it would take that
  // device's permissions. The unit is always a plain file, writable by its owner only.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ::unlink(path.c_str());
  errno = 0;
  if (WriteFileAtomically(path, UnitText(unit)) && ::chmod(path.c_str(), 0644) == 0) return {};
  const int code = errno ? errno : EIO;
  return {code, std::strerror(code)};
}

ServiceError ServiceManager::RemoveUnit(const std::string& service_name) const {
  if (::unlink(UnitPath(service_name).c_str()) == 0 || errno == ENOENT) return {};
  const int code = errno;
  return {code, std::strerror(code)};
}

ServiceError ServiceManager::Systemctl(const std::string& verb,
                                       const std::string& service_name) const {
  std::vector<std::string> argv = {paths_.systemctl, verb};
  if (!service_name.empty()) argv.push_back(UnitName(service_name));
  ProcessResult run = RunProgram(argv);
  if (run.start_error) return {run.start_error, std::strerror(run.start_error)};
  if (run.exit_status == 0) return {};
  std::string text = FirstLine(run.err);
  if (text.empty()) text = "systemctl " + verb + " failed";
  return {run.exit_status > 0 ? run.exit_status : EIO, text};
}

ServiceError ServiceManager::Reload() const { return Systemctl("daemon-reload", ""); }
ServiceError ServiceManager::Enable(const std::string& name) const { return Systemctl("enable", name); }
ServiceError ServiceManager::Disable(const std::string& name) const { return Systemctl("disable", name); }
ServiceError ServiceManager::Unmask(const std::string& name) const { return Systemctl("unmask", name); }
ServiceError ServiceManager::Start(const std::string& name) const { return Systemctl("start", name); }
ServiceError ServiceManager::Stop(const std::string& name) const { return Systemctl("stop", name); }

ServiceStartType ServiceManager::StartType(const std::string& service_name,
                                           ServiceError& error) const {
  error = {};
  ProcessResult run = RunProgram({paths_.systemctl, "is-enabled", UnitName(service_name)});
  if (run.start_error) {
    error = {run.start_error, std::strerror(run.start_error)};
    return ServiceStartType::NotInstalled;
  }
  const std::string state = FirstLine(run.out);
  if (state.starts_with("masked")) return ServiceStartType::Disabled;
  if (state == "disabled") return ServiceStartType::OnDemand;
  if (state == "not-found") return ServiceStartType::NotInstalled;
  if (run.exit_status == 0) return ServiceStartType::Automatic;
  // Older systemctl says nothing on standard output for a missing unit.
  if (state.empty() && run.err.find("No such file") != std::string::npos)
    return ServiceStartType::NotInstalled;
  // enabled-runtime, static, indirect, generated, ...: the unit exists and
  // is not disabled; anything else means systemd could not be asked.
  if (!state.empty()) return ServiceStartType::Automatic;
  std::string text = FirstLine(run.err);
  error = {run.exit_status > 0 ? run.exit_status : EIO, text.empty() ? "systemctl is-enabled failed" : text};
  return ServiceStartType::NotInstalled;
}

bool ServiceManager::IsActive(const std::string& service_name) const {
  return RunProgram({paths_.systemctl, "is-active", "--quiet", UnitName(service_name)}).Succeeded();
}

ServiceError ServiceManager::Signal(const std::string& service_name,
                                    const std::string& signal_name) const {
  ProcessResult run = RunProgram({paths_.systemctl, "kill", "--kill-who=main",
                                  "--signal=" + signal_name, UnitName(service_name)});
  if (run.start_error) return {run.start_error, std::strerror(run.start_error)};
  if (run.exit_status == 0) return {};
  return {run.exit_status > 0 ? run.exit_status : EIO, FirstLine(run.err)};
}

}  // namespace qh::platform
