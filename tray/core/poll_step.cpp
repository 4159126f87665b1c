/*
 * Turns one poll's install state, running flag and status text into a PollStep: end the manager,
 * show a stopped server, or mark it running and ask for a status-page test.
 */
#include "tray/core/poll_step.h"

#include "tray/core/tray_settings.h"

namespace qh::tray {

PollStep DecidePoll(InstallState install_state, bool running, const std::string& status_text) {
  PollStep step;
  // A disabled service ends the manager too; seen stays NotPolled, so Apply leaves the menu alone.
  if (install_state != InstallState::kInstalled) {
    step.end_manager = true;
    step.icon = TrayIcon::NotInstalled;
    step.tooltip = "Quillhaven Service NOT Installed";
    return step;
  }
  if (!running) {
    step.icon = TrayIcon::NotRunning;
    step.tooltip = "Quillhaven Service NOT Running";
    step.seen = ServerSeen::NotRunning;
    return step;
  }
  // The tooltip stays empty here so the status test's text replaces it.
  step.icon = StatusSaysWaiting(status_text) ? TrayIcon::Waiting : TrayIcon::Running;
  step.seen = ServerSeen::Running;
  step.test_server = true;
  return step;
}

}  // namespace qh::tray
