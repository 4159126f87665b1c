// qhlink: opens the local site in the desktop's default browser, at the port
// the running server last wrote to the machine hive (80 when none).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/registry.h"

int main() {
  std::string port =
      qh::platform::RegistryRead(qh::platform::Hive::LocalMachine, "\\software\\quillhaven\\", "port")
          .value_or("");
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) port = "80";
  const std::string address = "http://localhost:" + port + "/";
  // No shell: the address reaches xdg-open as one argument.
  ::execlp("xdg-open", "xdg-open", address.c_str(), static_cast<char*>(nullptr));
  std::perror("qhlink: xdg-open");
  return 1;
}
