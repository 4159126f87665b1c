// What the command line asks of the setup program and which windows it opens.
#pragma once

#include <string>
#include <vector>

namespace qh::setup {

enum class Window { BasicConfiguration, ContentWizard };

// "-i" in any letter case: install the staged files first.
bool WantsInstall(const std::vector<std::string>& args);
// "-u" in any letter case: remove the server first.
bool WantsUninstall(const std::vector<std::string>& args);
// The removal keeps the plug-in folders when the second argument is exactly "-p".
bool KeepsPlugins(const std::vector<std::string>& args);
// "-p": the folder to publish is the rest of the arguments joined by blanks.
bool WantsPublish(const std::vector<std::string>& args);
std::string PublishFolder(const std::vector<std::string>& args);
// "--service <verb>": the elevated helper run through polkit.
bool IsServiceVerb(const std::vector<std::string>& args);

// The windows to create, the first being the main window. The argument is
// compared with its letter case here: "-I" after an upgrade still opens the
// basic configuration first. A site without an administrator (a new package)
// opens the basic configuration first when no switch names a window.
std::vector<Window> ChooseWindows(const std::vector<std::string>& args, bool install_configure,
                                  bool site_configured = true);

}  // namespace qh::setup
