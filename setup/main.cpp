// qhsetup: installs, upgrades, removes and configures the programs of its
// program folder.
//   qhsetup -i            move the staged files in from exe_/ and register the server
//   qhsetup -u [-p]       remove the server (-p keeps the plug-in folders' files)
//   qhsetup -c | (none)   the content wizard
//   qhsetup -p <folder>   publish one folder
//   qhsetup <other>       the basic configuration, then the content wizard
//   qhsetup --service <install|start|stop|remove>   the part that needs root (run through pkexec)
#include <QApplication>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/files/app_path.h"
#include "common/support/data_access.h"
#include "platform/service_manager.h"
#include "setup/core/command_line.h"
#include "setup/core/dialog_text.h"
#include "setup/core/first_user.h"
#include "setup/core/installer.h"
#include "setup/core/install_log.h"
#include "setup/core/proxy_settings.h"
#include "setup/core/site_admin.h"
#include "setup/ui/config_dialog.h"
#include "setup/ui/prompter.h"
#include "setup/wizard/content_wizard.h"

namespace {

using namespace qh::setup;

constexpr char kTitle[] = "Quillhaven Configure and Setup";

// The start-up error: shown, and sent to the vendor only when the build
// record names where reports go; otherwise kept in the installation log.
void StartupErrorReport(Prompter& prompter, const std::string& folder, const std::string& text) {
  const std::string helper = "OS" + qh::WindowsVersionName() + "VER" +
                             qh::GetField(ReadBuildRecord(folder), "id");
  const std::string address = ErrorReportAddress(ReadBuildRecord(folder), text, helper);
  if (address.empty()) InstallLog(folder).Write("error " + text);
  prompter.Warn("Installation Error", QString::fromStdString(ErrorReportText(text)));
  if (!address.empty()) prompter.OpenAddress(QString::fromStdString(address));
}

InstallQuestions Questions(Prompter& prompter) {
  return {[&prompter] { return prompter.AskYesNo(kUpgradeCaption, kUpgradeText); },
          [&prompter] { return prompter.AskYesNo(kDisabledCaption, kDisabledText); },
          [&prompter](const std::string& message) {
            prompter.Warn(kInstallErrorCaption, QString::fromStdString(message));
          }};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string folder = qh::ProgramFolder();
  if (IsServiceVerb(args)) return RunServiceVerb(folder, args[1]);

  std::string step = "Application.Initialize";
  // The preview's embedded browser shares its drawing context with the
  // windows, and runs without its sandbox only when the setup runs as root
  // (an installation), where the browser's sandbox refuses to start.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QApplication app(argc, argv);
  QApplication::setApplicationName(kTitle);
  BoxPrompter prompter(kTitle);
  if (const auto refusal = qh::DataAccessRefusal(folder)) {
    prompter.Warn("Quillhaven: not allowed", QString::fromStdString(*refusal));
    return 1;
  }
  try {
    ServerRegistration server(folder, qh::platform::SystemdRunning());
    Installer installer(folder, server, Questions(prompter));
    step = "file install";
    const bool configure = WantsInstall(args) && installer.InstallProgram();
    step = "file Uninstall";
    if (WantsUninstall(args)) installer.UninstallProgram(KeepsPlugins(args));

    step = "Application.CreateForm";
    std::unique_ptr<ConfigDialog> dialog;
    std::unique_ptr<ContentWizard> wizard;
    for (Window window : ChooseWindows(args, configure, HasAdministrator(folder))) {
      if (window == Window::BasicConfiguration) {
        step = "Application.Create.TconfSetup";
        NetworkPorts ports;
        ports.own_server = RunningServerPort();
        ConfigDialogSetup setup{folder, args, &server, RealFetcher(), ports, server.IsServiceSystem(),
                                DetectProxy().HTTPProxy(), &prompter};
        dialog = std::make_unique<ConfigDialog>(setup);
      } else {
        step = "Application.Create.TFirstSetup";
        ContentWizardSetup setup;
        setup.program_folder = folder;
        setup.args = args;
        wizard = std::make_unique<ContentWizard>(std::move(setup));
      }
    }
    if (WantsPublish(args)) {
      // -p shows no wizard: the access dialog, the record, the reload and the
      // published folder, then the end.
      app.setQuitOnLastWindowClosed(false);
      QTimer::singleShot(0, &app, [&] {
        wizard->PublishCommandLineFolder();
        app.quit();
      });
    } else if (dialog) {
      QObject::connect(dialog.get(), &ConfigDialog::Saved, [&] { wizard->show(); });
      // Closing the wizard closes the basic configuration too.
      QObject::connect(wizard.get(), &ContentWizard::Closed, dialog.get(), &QWidget::close);
      dialog->show();
    } else {
      wizard->show();
    }
    step = "Application.Run";
    return app.exec();
  } catch (const std::exception& error) {
    StartupErrorReport(prompter, folder, step + " :" + error.what());
    return 1;
  }
}
