// Each file manager's way of calling its entry, reproduced with GLib's own
// parsers (file_manager_call.py), from registration with the real qhpublish to
// the stand-in setup program's record of its arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "unit/shellext/shellext_fixture.h"

namespace qh::shellext {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;

class FileManagerCall : public test::StandInSetupTest {
 protected:
  // qhpublish is copied into a folder whose name holds quotes, an apostrophe, $ and backticks, and
  // owner_all makes the copy runnable. The XDG variables point into the fixture, so registering
  // writes its entries there.
  void SetUp() override {
    StandInSetupTest::SetUp();
    // qhpublish writes its own path into the entries: one that needs quoting.
    fs::path bin = Folder("Quill haven's \"bin\" $x `id`");
    program_ = (bin / "qhpublish").string();
    fs::copy_file(QH_QHPUBLISH, program_);
    fs::permissions(program_, fs::perms::owner_all);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      ::setenv(name, Folder(name).c_str(), 1);
  }
  void TearDown() override {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      ::unsetenv(name);
    StandInSetupTest::TearDown();
  }
  // Calls an entry with the folders and returns the recorded argument vectors, sorted.
  std::vector<std::vector<std::string>> Call(const std::string& kind, const std::string& entry,
                                             const std::vector<std::string>& folders) {
    // Calls left by an earlier Call are cleared, so WaitForCalls counts only this one's.
    fs::remove_all(Path("app/calls"));
    // The Python helper calls the entry the way the named file manager would, with the folders as
    // its selection. A nonzero exit prints the helper's output.
    std::vector<std::string> argv = {QH_SYSTEM_PYTHON, QH_FILE_MANAGER_CALL, kind, entry};
    argv.insert(argv.end(), folders.begin(), folders.end());
    std::string out;
    EXPECT_EQ(RunProgram(argv, &out), 0) << out;
    std::vector<std::vector<std::string>> calls;
    for (auto& c : WaitForCalls(folders.size())) calls.push_back(c.second);
    // Sorted, because the starts may record in any order.
    std::sort(calls.begin(), calls.end());
    return calls;
  }

  std::string program_;  // the copy of qhpublish the entries name
};

TEST_F(FileManagerCall, EveryFileManagerHandsEachFolderOverUnchanged) {
  std::string out;
  // Registering writes all four entries below before any of them is called.
  ASSERT_EQ(RunProgram({program_, "--register"}, &out), 0) << out;
  const std::vector<std::string> folders = {Folder("my \"holiday\"; rm -rf x"),
                                            Folder("it's $(touch pwned) & `id` \\ *"), Folder("Music")};
  std::vector<std::vector<std::string>> expected;
  for (const auto& f : folders) expected.push_back({"-p", f});
  std::sort(expected.begin(), expected.end());

  const std::string data = Path("XDG_DATA_HOME"), config = Path("XDG_CONFIG_HOME");
  const std::pair<std::string, std::string> entries[] = {
      {"dolphin", data + "/kio/servicemenus/quillhaven-publish.desktop"},
      {"nemo", data + "/nemo/actions/quillhaven-publish.nemo_action"},
      {"thunar", config + "/Thunar/uca.xml"},
      {"nautilus", data + "/nautilus/scripts/Publish on Quillhaven "},
  };
  for (const auto& [kind, entry] : entries) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(Call(kind, entry, folders), expected);
  }
  // Both the working directory and the fixture are checked for the file the $(touch pwned) name
  // would create.
  EXPECT_FALSE(fs::exists("pwned") || fs::exists(Path("pwned"))) << "a name ran as a command";

  ASSERT_EQ(RunProgram({program_, "--unregister"}, &out), 0) << out;
  for (const auto& [kind, entry] : entries) {
    // Thunar's uca.xml is not checked after unregistering; only the other three entry files must
    // be gone.
    if (kind == "thunar") continue;
    EXPECT_FALSE(fs::exists(entry)) << entry;
  }
}

TEST_F(FileManagerCall, APathThatLooksLikeAnOptionIsStillAPath) {
  // A folder literally named "--unregister".
  const std::string odd = Folder("--unregister");
  std::string out;
  ASSERT_EQ(RunProgram({program_, "--", "--unregister", "file://" + Path("a%20b")}, &out, Path("")),
            0) << out;
  auto calls = WaitForCalls(2);
  std::vector<std::vector<std::string>> args;
  for (auto& c : calls) args.push_back(c.second);
  std::sort(args.begin(), args.end());
  EXPECT_EQ(args, (std::vector<std::vector<std::string>>{{"-p", odd}, {"-p", Path("a b")}}));
}

TEST_F(FileManagerCall, WithoutAProgramFolderItSaysSo) {
  // With the registry folder gone, qhpublish exits with 1 and says so in its output.
  fs::remove_all(Path("registry"));
  std::string out;
  EXPECT_EQ(RunProgram({program_, Folder("Music")}, &out), 1);
  EXPECT_NE(out.find("program folder is not recorded"), std::string::npos) << out;
}

}  // namespace
}  // namespace qh::shellext
