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

TEST(ServiceQuery, IsEnabledWordsGiveTheInstallState) {
  struct Case {
    int exit_status;
    const char* out;
    int state;
  };
  for (const Case& c : {Case{0, "enabled", 0}, Case{1, "disabled", 0}, Case{0, "static", 0},
                        Case{1, "masked", 2}, Case{1, "masked-runtime", 2},
                        Case{4, "not-found", 1}, Case{1, "", 1}, Case{-1, "", 1}})
    EXPECT_EQ(InstallStateFromIsEnabled(c.exit_status, c.out), c.state)
        << c.exit_status << " " << c.out;
}

TEST(ServiceQuery, AsksBothQuestionsWithoutBlockingAndAnswersInTheEventLoop) {
  int argc = 1;
  char name[] = "tray_tests";
  char* argv[] = {name, nullptr};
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
    int state;
    bool running;
  };
  for (const Case& c : {Case{systemctl, 2, true}, Case{systemctl + "-missing", 1, false}}) {
    std::optional<std::pair<int, bool>> answer;
    QEventLoop loop;
    QueryServiceAsync(c.program, "quillhaven.service", [&](int state, bool running) {
      answer = {state, running};
      loop.quit();
    });
    EXPECT_FALSE(answer) << "the answer comes from the event loop, not from the call";
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(answer) << c.program;
    EXPECT_EQ(answer->first, c.state) << c.program;
    EXPECT_EQ(answer->second, c.running) << c.program;
  }
}

}  // namespace
}  // namespace qh::tray
