// The systemd service's state as the tray asks it: the words of
// "systemctl is-enabled", and the two questions asked through QProcess
// against a stand-in systemctl.
#include "tray/core/service_query.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <fstream>
#include <optional>

namespace qh::tray {
namespace {

// The table maps an exit status and a word to an install state. "disabled" still counts as
// installed even with status 1, both masked words give kDisabled, and -1 (not run) or empty output
// gives kNotInstalled.
TEST(ServiceQuery, IsEnabledWordsGiveTheInstallState) {
  struct Case {
    int exit_status;
    const char* out;
    InstallState state;
  };
  constexpr InstallState kIn = InstallState::kInstalled, kOut = InstallState::kNotInstalled,
                         kOff = InstallState::kDisabled;
  for (const Case& c : {Case{0, "enabled", kIn}, Case{1, "disabled", kIn}, Case{0, "static", kIn},
                        Case{1, "masked", kOff}, Case{1, "masked-runtime", kOff},
                        Case{4, "not-found", kOut}, Case{1, "", kOut}, Case{-1, "", kOut}})
    EXPECT_EQ(InstallStateFromIsEnabled(c.exit_status, c.out), c.state)
        << c.exit_status << " " << c.out;
}

TEST(ServiceQuery, AsksBothQuestionsWithoutBlockingAndAnswersInTheEventLoop) {
  int argc = 1;
  char name[] = "tray_tests";
  char* argv[] = {name, nullptr};
  // QProcess reports through the event loop, so an application object must exist before any query.
  QCoreApplication app(argc, argv);
  const std::string systemctl = ::testing::TempDir() + "stand-in-systemctl";
  {
    std::ofstream script(systemctl);
    script << "#!/bin/sh\n"
              "case \"$1 $2\" in\n"
              "  'is-enabled quillhaven.service') echo masked; exit 1 ;;\n"
              "  'is-active --quiet') [ \"$3\" = quillhaven.service ] && exit 0 ;;\n"
              "esac\nexit 3\n";
  }
  ASSERT_EQ(::chmod(systemctl.c_str(), 0755), 0);

  struct Case {
    std::string program;
    InstallState state;
    bool running;
  };
  for (const Case& c : {Case{systemctl, InstallState::kDisabled, true},
                        Case{systemctl + "-missing", InstallState::kNotInstalled, false}}) {
    std::optional<std::pair<InstallState, bool>> answer;
    QEventLoop loop;
    QueryServiceAsync(c.program, "quillhaven.service", [&](InstallState state, bool running) {
      answer = {state, running};
      loop.quit();
    });
    EXPECT_FALSE(answer) << "the answer comes from the event loop, not from the call";
    // The timer ends the loop after ten seconds, so a callback that never comes fails the next
    // assertion instead of hanging the test.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(answer) << c.program;
    EXPECT_EQ(answer->first, c.state) << c.program;
    EXPECT_EQ(answer->second, c.running) << c.program;
  }
}

}  // namespace
}  // namespace qh::tray
