// The menu entries as the file managers' own checkers see them, and the editing
// of Thunar's actions file, which holds the user's actions beside ours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "common/records/record_file.h"
#include "shellext/menu_entries.h"
#include "shellext/registration.h"
#include "shellext/thunar_actions.h"
#include "unit/shellext/shellext_fixture.h"

namespace qh::shellext {
namespace {

using test::RunProgram;

// A program folder whose path needs every kind of quoting.
const std::string kProgram = "/opt/Quill haven/it's \"q\" $HOME `x` \\ ;/qhpublish";

// A user's actions file as Thunar writes it, with a comment that looks like markup.
const std::string kUserActions =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<actions>\n"
    "<!-- <action><unique-id>quillhaven-publish</unique-id></action> -->\n"
    "<action>\n"
    "\t<icon>utilities-terminal</icon>\n"
    "\t<name>Open Terminal Here</name>\n"
    "\t<unique-id>1702940142376854-1</unique-id>\n"
    "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
    "\t<description>Example for a custom action</description>\n"
    "\t<patterns>*</patterns>\n"
    "\t<startup-notify/>\n"
    "\t<directories/>\n"
    "</action>\n"
    "</actions>\n";

// The search resumes one past each match, so overlapping matches count. For example, "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Checks what the generated menu entries look like to the file managers' own tools, run as
// external programs.
class MenuEntries : public test::TempFolderTest {
 protected:
  // xmllint's verdict on a document: its messages, empty when well-formed.
  std::string XmlProblems(const std::string& xml) {
    std::string out;
    // The document is written to check.xml in the temporary folder. On a non-zero exit the status
    // is put in front of the messages, so a failure that prints nothing still differs from "".
    int rc = RunProgram({QH_XMLLINT, "--noout", Write("check.xml", xml)}, &out);
    return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
  }
};

TEST_F(MenuEntries, DolphinServiceMenuPassesDesktopFileValidate) {
  std::string out;
  // The validator's exit status is ignored; only its output lines are judged, each against the
  // known complaints below.
  RunProgram({QH_DESKTOP_FILE_VALIDATE, Write("a.desktop", DolphinServiceMenu(kProgram))}, &out);
  // KIO service menus are Type=Service with MimeType and Actions, which the
  // validator only knows for applications; anything else is a real fault.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    bool known = line.find("but the type is \"Service\" while this key is only valid for type "
                           "\"Application\"") != std::string::npos &&
                 (line.find("key \"MimeType\"") != std::string::npos ||
                  line.find("key \"Actions\"") != std::string::npos);
    EXPECT_TRUE(known) << line;
  }
}

TEST_F(MenuEntries, NautilusScriptIsValidShell) {
  std::string out;
  // sh -n parses the script without running it, so kProgram's quotes, $, backquote and backslash
  // must all be escaped correctly.
  EXPECT_EQ(RunProgram({"/bin/sh", "-n", Write("s", NautilusScript(kProgram))}, &out), 0) << out;
}

TEST_F(MenuEntries, ThunarActionsFileIsWellFormedWhenNew) {
  // An empty existing file makes AddThunarAction build a whole new document around the action.
  auto xml = AddThunarAction("", ThunarAction(kProgram));
  ASSERT_TRUE(xml);
  EXPECT_EQ(XmlProblems(*xml), "");
}

TEST_F(MenuEntries, ThunarMergeKeepsTheUsersActionsAndRemovalRestoresThem) {
  auto added = AddThunarAction(kUserActions, ThunarAction(kProgram));
  ASSERT_TRUE(added);
  EXPECT_EQ(XmlProblems(*added), "");
  // Everything of the user's stays in place, ours goes before the closing tag.
  const size_t close = kUserActions.rfind("</actions>");
  // The text before the last </actions> is compared byte for byte, so the user's commented-out
  // markup and tabs must survive as they were.
  EXPECT_EQ(added->substr(0, close), kUserActions.substr(0, close));
  EXPECT_TRUE(added->ends_with(ThunarAction(kProgram) + "</actions>\n"));

  // Adding again with another path replaces our action instead of adding a second one. The two
  // unique-ids counted are the user's comment and the single live action.
  auto again = AddThunarAction(*added, ThunarAction("/other/qhpublish"));
  ASSERT_TRUE(again);
  EXPECT_EQ(Count(*again, "<unique-id>quillhaven-publish</unique-id>"), 2u);  // comment + one
  EXPECT_EQ(Count(*again, "/other/qhpublish"), 1u);

  // Removal gives back exactly the user's file, and removing from a file that has no action of
  // ours leaves it unchanged.
  EXPECT_EQ(RemoveThunarAction(*again), kUserActions);
  EXPECT_EQ(RemoveThunarAction(kUserActions), kUserActions);
}

TEST_F(MenuEntries, ThunarMergeRefusesWhatIsNotAnActionsDocument) {
  // A self-closed <actions/> root is opened up to take the action. A different root element, or
  // text that is not XML, gives an empty result.
  auto opened = AddThunarAction("<?xml version=\"1.0\"?>\n<actions/>\n", ThunarAction(kProgram));
  ASSERT_TRUE(opened);
  EXPECT_EQ(XmlProblems(*opened), "");
  EXPECT_EQ(Count(*opened, "<unique-id>quillhaven-publish</unique-id>"), 1u);
  EXPECT_FALSE(AddThunarAction("<channel name=\"x\"/>", ThunarAction(kProgram)));
  EXPECT_FALSE(AddThunarAction("not xml at all", ThunarAction(kProgram)));
}

TEST(ProgramPath, RefusesWhatTheFileManagersWouldMisread) {
  // Quotes, spaces and shell characters are accepted, because the entries escape them. A %
  // sequence such as %F, a line break, or a relative path is refused.
  EXPECT_TRUE(UsableProgramPath(kProgram));
  EXPECT_FALSE(UsableProgramPath("/opt/100%F/qhpublish"));
  EXPECT_FALSE(UsableProgramPath("/opt/a\nb/qhpublish"));
  EXPECT_FALSE(UsableProgramPath("relative/qhpublish"));
}

class Registration : public test::TempFolderTest {
 protected:
  // Every folder lies inside the temporary folder. The final false is the one field the
  // system-wide test sets to true.
  EntryFolders User() const {
    return {Path("data"), Path("config"), {Path("xdg-a"), Path("xdg-b")}, false};
  }
  std::string Read(const std::string& name) const {
    std::string bytes;
    ReadWholeFile(Path(name), bytes);
    return bytes;
  }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    // Keeps only the permission bits. A failed stat gives 0, so a missing file fails the
    // comparison instead of being skipped.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
  }
  // An empty outcome list counts as all ok.
  static bool AllOk(const std::vector<EntryOutcome>& outcomes) {
    for (const auto& o : outcomes)
      if (!o.ok) return false;
    return true;
  }
};

TEST_F(Registration, RegisterThenUnregisterLeavesOnlyWhatWasThere) {
  Write("config/Thunar/uca.xml", kUserActions);
  ASSERT_TRUE(AllOk(RegisterEntries(User(), kProgram)));
  EXPECT_EQ(Mode(Path("data/kio/servicemenus/quillhaven-publish.desktop")), 0755u);
  EXPECT_EQ(Mode(Path("data/nautilus/scripts/Publish on Quillhaven ")), 0755u);
  EXPECT_EQ(Read("data/nemo/actions/quillhaven-publish.nemo_action"), NemoAction(kProgram));
  // Only the first ten characters are counted, because they hold nothing that XML escaping would
  // change, while the full path is stored escaped.
  EXPECT_EQ(Count(Read("config/Thunar/uca.xml"), kProgram.substr(0, 10)), 1u);

  ASSERT_TRUE(AllOk(UnregisterEntries(User())));
  // Unregistering must restore the user's actions file byte for byte, not just keep its actions.
  EXPECT_EQ(Read("config/Thunar/uca.xml"), kUserActions);
  EXPECT_FALSE(std::filesystem::exists(Path("data/kio/servicemenus/quillhaven-publish.desktop")));
  EXPECT_FALSE(std::filesystem::exists(Path("data/nautilus/scripts/Publish on Quillhaven ")));
  EXPECT_FALSE(std::filesystem::exists(Path("data/nemo/actions/quillhaven-publish.nemo_action")));
  EXPECT_TRUE(AllOk(UnregisterEntries(User()))) << "a second removal finds nothing to do";
}

TEST_F(Registration, AUsersOwnFileOfTheSameNameIsLeftAlone) {
  // The file exists before registration, so it belongs to the user and is not ours to replace or
  // remove.
  const std::string mine = Write("data/nautilus/scripts/Publish on Quillhaven ", "#!/bin/sh\n");
  auto outcomes = RegisterEntries(User(), kProgram);
  auto files = std::find_if(outcomes.begin(), outcomes.end(),
                            [](const auto& o) { return o.file_manager == "Files"; });
  ASSERT_NE(files, outcomes.end());
  EXPECT_FALSE(files->ok);
  UnregisterEntries(User());
  EXPECT_EQ(Read("data/nautilus/scripts/Publish on Quillhaven "), "#!/bin/sh\n");
}

TEST_F(Registration, AnActionsFileThatCannotBeReadIsNotReplaced) {
  Write("xdg-a/Thunar/uca.xml", kUserActions);
  // A folder where the user's actions file should be makes that file unreadable. A readable copy
  // under xdg-a must not be used to overwrite it.
  std::filesystem::create_directories(Path("config/Thunar/uca.xml/held"));
  auto outcomes = RegisterEntries(User(), kProgram);
  // The last outcome is taken as Thunar's.
  EXPECT_FALSE(outcomes.back().ok);
  EXPECT_TRUE(std::filesystem::exists(Path("config/Thunar/uca.xml/held")));
}

TEST_F(Registration, ANewUserActionsFileStartsFromTheSystemOne) {
  // Thunar reads only the first actions file it finds, so the user's new one
  // must carry the system's actions too.
  Write("xdg-b/Thunar/uca.xml", kUserActions);
  ASSERT_TRUE(AllOk(RegisterEntries(User(), kProgram)));
  const std::string uca = Read("config/Thunar/uca.xml");
  EXPECT_NE(uca.find("Open Terminal Here"), std::string::npos);
  EXPECT_NE(uca.find("<unique-id>quillhaven-publish</unique-id>\n"), std::string::npos);
}

TEST_F(Registration, ALinkedActionsFileStaysALink) {
  const std::string target = Write("dotfiles/uca.xml", kUserActions);
  std::filesystem::create_directories(Path("config/Thunar"));
  // Writing must go through the link to its target, not replace the link with a plain file.
  std::filesystem::create_symlink(target, Path("config/Thunar/uca.xml"));
  ASSERT_TRUE(AllOk(RegisterEntries(User(), kProgram)));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("config/Thunar/uca.xml")));
  EXPECT_NE(Read("dotfiles/uca.xml").find("quillhaven-publish"), std::string::npos);
}

TEST_F(Registration, SystemWideLeavesFilesAndThunarToEachUser) {
  // Here "etc" serves both as the config folder and as the only XDG folder, and the last field is
  // true.
  EntryFolders system{Path("share"), Path("etc"), {Path("etc")}, true};
  ASSERT_TRUE(AllOk(RegisterEntries(system, kProgram)));
  EXPECT_TRUE(std::filesystem::exists(Path("share/kio/servicemenus/quillhaven-publish.desktop")));
  EXPECT_FALSE(std::filesystem::exists(Path("share/nautilus")));
  // Thunar's system file is its own package's: only users' files get the action.
  EXPECT_FALSE(std::filesystem::exists(Path("etc/Thunar/uca.xml")));
}

}  // namespace
}  // namespace qh::shellext
