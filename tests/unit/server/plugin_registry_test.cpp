/*
 * Tests PluginRegistry against a temporary plugins tree of three folders, two of which have a
 * settings.plugin.txt. Scan reads all settings at once, so later edits count only after another
 * Scan. The registry then answers folder lookups, mobile profiles by user agent, page records and
 * per-folder upload limits.
 */
#include "server/plugins/plugin_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qh {
namespace {

namespace fs = std::filesystem;

class PluginRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "plugins/mobile");
    fs::create_directories(dir_ / "plugins/notes");
    fs::create_directories(dir_ / "plugins/bare");
    Write("plugins/mobile/settings.plugin.txt",
          "{useragent=NA}{xprofile=never}\r\n"
          "{useragent=Nokia}{xprofile=nokia}\r\n"
          "{useragent=nokia6}{xprofile=n6}\r\n");
    Write("plugins/notes/settings.plugin.txt",
          "{record=server}{maxupload=2048}\r\n{record=page1}{link=index}\r\n{record=page3}{link=gap}\r\n");
    registry_.Scan(dir_.string() + "/");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }

  fs::path dir_ = fs::temp_directory_path() / ("qh-registry-" + std::to_string(::getpid()));
  PluginRegistry registry_;
};

TEST_F(PluginRegistryTest, KnowsFoldersWithSettingsWhateverTheLetterCase) {
  // folders() lists every subfolder, but Find knows only those with settings. Find ignores letter
  // case and refuses a relative path.
  EXPECT_EQ(registry_.folders().size(), 3u);
  ASSERT_NE(registry_.Find("notes"), nullptr);
  EXPECT_EQ(registry_.Find("notes")->path, dir_.string() + "/plugins/notes/");
  EXPECT_EQ(registry_.Find("NOTES"), registry_.Find("notes"));
  EXPECT_EQ(registry_.Find("bare"), nullptr);
  EXPECT_EQ(registry_.Find("../plugins/notes"), nullptr);
  ASSERT_EQ(registry_.pages().size(), 1u);
  EXPECT_EQ(registry_.pages()[0].folder, "notes");
}

TEST_F(PluginRegistryTest, MobileProfilesAndUploadLimits) {
  // User agents match records without regard to letter case, and the nokia6 record wins over Nokia
  // for a 6600.
  EXPECT_EQ(registry_.MobileProfileFor("Mozilla NOKIA6600"), "n6");
  EXPECT_EQ(registry_.MobileProfileFor("Nokia 3310"), "nokia");
  EXPECT_EQ(registry_.MobileProfileFor("Firefox"), "");
  // The server record's maxupload overrides the given default, while folders without one, and
  // unknown folders, keep the default.
  EXPECT_EQ(registry_.BodyLimit("notes", 7), 2048u);
  EXPECT_EQ(registry_.BodyLimit("mobile", 7), 7u);
  EXPECT_EQ(registry_.BodyLimit("none", 7), 7u);
  Write("plugins/notes/settings.plugin.txt", "{record=server}{maxupload=-1}\r\n");
  EXPECT_EQ(registry_.BodyLimit("notes", 7), 2048u);  // read at the scan, not per request
  registry_.Scan(dir_.string() + "/");
  // After a rescan, -1 is not taken as a limit and the default comes back.
  EXPECT_EQ(registry_.BodyLimit("notes", 7), 7u);
}

}  // namespace
}  // namespace qh
