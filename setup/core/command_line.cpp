/*
 * Reads the setup program's arguments. Each question looks only at the first one or two arguments,
 * except PublishFolder, which takes all after the first. ChooseWindows combines the first argument
 * with the install state to pick the windows to open.
 */
#include "setup/core/command_line.h"

#include "common/records/records.h"

namespace qh::setup {

namespace {

// Empty text when there are no arguments, so every check below is false for an empty command line.
std::string First(const std::vector<std::string>& args) { return args.empty() ? "" : args[0]; }

}  // namespace

// Only these two checks ignore letter case; "-p" and "-c" must be lower case.
bool WantsInstall(const std::vector<std::string>& args) { return AsciiLower(First(args)) == "-i"; }
bool WantsUninstall(const std::vector<std::string>& args) { return AsciiLower(First(args)) == "-u"; }
bool KeepsPlugins(const std::vector<std::string>& args) { return args.size() > 1 && args[1] == "-p"; }
bool WantsPublish(const std::vector<std::string>& args) { return First(args) == "-p"; }
bool IsServiceVerb(const std::vector<std::string>& args) {
  // Exactly two arguments, so extra words make it not a service call.
  return args.size() == 2 && args[0] == "--service";
}

std::string PublishFolder(const std::vector<std::string>& args) {
  std::string folder;
  // For example {"-p", "My", "Music"} gives "My Music"; runs of blanks in the original path are
  // not restored.
  for (size_t i = 1; i < args.size(); ++i) folder += (i > 1 ? " " : "") + args[i];
  return folder;
}

std::vector<Window> ChooseWindows(const std::vector<std::string>& args, bool install_configure,
                                  bool site_configured) {
  const std::string first = First(args);
  // An empty command line on a site that is not yet configured is the only case without a switch
  // that opens both windows.
  if (first.empty() && !site_configured) return {Window::BasicConfiguration, Window::ContentWizard};
  if (first.empty() || first == "-c" || first == "-p") return {Window::ContentWizard};
  if (install_configure) return {Window::BasicConfiguration, Window::ContentWizard};
  // Reached only with install_configure false; "-I" does not match here and falls through to both
  // windows.
  if (first == "-i") return {Window::ContentWizard};
  return {Window::BasicConfiguration, Window::ContentWizard};
}

}  // namespace qh::setup
