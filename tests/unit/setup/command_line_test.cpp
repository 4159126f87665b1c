// The command line: what runs first and which windows open.
#include "setup/core/command_line.h"

#include <gtest/gtest.h>

namespace qh::setup {
namespace {

using Args = std::vector<std::string>;
constexpr Window kConf = Window::BasicConfiguration, kWizard = Window::ContentWizard;

TEST(CommandLineTest, WindowsChosenWithCaseAfterInstallingWithout) {
  const struct {
    Args args;
    bool configure;
    std::vector<Window> windows;
  } cases[] = {
      {{}, false, {kWizard}},
      {{"-c"}, false, {kWizard}},
      {{"-p", "/home/ann/Pictures"}, false, {kWizard}},
      {{"-i"}, false, {kWizard}},
      {{"-i"}, true, {kConf, kWizard}},
      {{"-I"}, false, {kConf, kWizard}},  // upgraded with capitals: still configured
      {{"-u"}, false, {kConf, kWizard}},
      {{"-C"}, false, {kConf, kWizard}},
      {{"anything"}, false, {kConf, kWizard}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseWindows(c.args, c.configure), c.windows) << (c.args.empty() ? "" : c.args[0]);
  // A site with no administrator yet (a new package) is configured first, from the menu too.
  EXPECT_EQ(ChooseWindows({}, false, false), (std::vector<Window>{kConf, kWizard}));
  EXPECT_EQ(ChooseWindows({"-c"}, false, false), std::vector<Window>{kWizard});
  EXPECT_EQ(ChooseWindows({"-p", "/srv/a"}, false, false), std::vector<Window>{kWizard});
}

TEST(CommandLineTest, SwitchesThatRunFirst) {
  EXPECT_TRUE(WantsInstall({"-I"}));
  EXPECT_FALSE(WantsInstall({"-ix"}));
  EXPECT_TRUE(WantsUninstall({"-U"}));
  EXPECT_TRUE(KeepsPlugins({"-u", "-p"}));
  EXPECT_FALSE(KeepsPlugins({"-u", "-P"}));
  EXPECT_FALSE(KeepsPlugins({"-u"}));
  EXPECT_EQ(PublishFolder({"-p", "/home/ann/My", "Pictures"}), "/home/ann/My Pictures");
  EXPECT_TRUE(IsServiceVerb({"--service", "start"}));
  EXPECT_FALSE(IsServiceVerb({"--service"}));
}

}  // namespace
}  // namespace qh::setup
