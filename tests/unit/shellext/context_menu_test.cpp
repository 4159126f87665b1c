// The context-menu handler as a file manager drives it: initialise with the
// selection, query the menu, ask for its strings, invoke the command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/registry.h"
#include "shellext/publish_menu.h"
#include "unit/shellext/shellext_fixture.h"

namespace qh::shellext {
namespace {

using namespace platform;

// Reaps what the handler started, so no test leaves a zombie behind.
void Reap(const TMyContextMenu& menu) {
  // Waits on each started child. Entries with pid 0 stand for a start that failed and have nothing
  // to wait on.
  for (const auto& s : menu.Started())
    if (s.pid > 0) ::waitpid(s.pid, nullptr, 0);
}

TEST(ContextMenuInit, TakesTheSelectionInOrder) {
  TMyContextMenu menu;
  // The empty path is dropped; the rest keep their selection order.
  SelectionData data{ShellStatus::Ok, {"/home/ann/b", "", "/home/ann/a"}};
  EXPECT_EQ(menu.Initialize(&data), ShellStatus::Ok);
  EXPECT_EQ(menu.Paths(), (std::vector<std::string>{"/home/ann/b", "/home/ann/a"}));
}

TEST(ContextMenuInit, RefusesMissingOrEmptySelections) {
  TMyContextMenu menu;
  // A null selection is an invalid argument; a status the selection carries is passed back
  // unchanged; an empty list is a plain failure.
  EXPECT_EQ(menu.Initialize(nullptr), ShellStatus::InvalidArgument);
  SelectionData refused{ShellStatus::FormatUnavailable, {"/x"}};
  EXPECT_EQ(menu.Initialize(&refused), ShellStatus::FormatUnavailable);
  SelectionData empty{ShellStatus::Ok, {}};
  EXPECT_EQ(menu.Initialize(&empty), ShellStatus::Failed);
  // None of the refused selections left any paths behind.
  EXPECT_TRUE(menu.Paths().empty());
}

TEST(ContextMenuQuery, AddsTheItemOnlyForTheRightFlags) {
  struct Case {
    unsigned flags;
    bool added;
  } cases[] = {
      {CMF_NORMAL, false},      {CMF_DEFAULTONLY, false},           {CMF_EXPLORE, true},
      {CMF_EXPLORE | 0x1, true}, {0x2, false} /* verbs only */,     {0x8, false} /* no verbs */,
      {0x10, true} /* can rename */, {0x10 | 0x2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    TMyContextMenu menu;
    ShellMenu shown;
    shown.InsertItem(0, 1, "Open");
    shown.InsertItem(1, 2, "Copy");
    // The item is asked for at position 1, with first id 40 and last id 60. When it is added, it
    // lands between Open and Copy and counts as one id. FirstCommandId is 40 in both outcomes.
    QueryAnswer answer = menu.QueryContextMenu(shown, 1, 40, 60, c.flags);
    EXPECT_EQ(menu.FirstCommandId(), 40u);
    if (c.added) {
      EXPECT_EQ(answer, (QueryAnswer{ShellStatus::Ok, 1}));
      ASSERT_EQ(shown.Items().size(), 3u);
      // The label keeps its trailing space.
      EXPECT_EQ(shown.Items()[1], (MenuItem{40, "Publish on Quillhaven "}));
    } else {
      EXPECT_EQ(answer.status, ShellStatus::Failed);
      EXPECT_EQ(shown.Items().size(), 2u);
    }
  }
}

// A handler with a help text longer than any wide buffer may take, and a verb
// beyond ASCII.
class LongTextMenu : public TCustomContextMenu {
 protected:
  // Adds no items. The help text is 300 'h' followed by a two-byte UTF-8 é. The verb has a
  // two-byte and a four-byte UTF-8 sequence, then a byte 0xFF that is not valid UTF-8.
  unsigned AddMenuItems(ShellMenu&, unsigned, unsigned) override { return 0; }
  std::string GetHelpText(unsigned) override { return std::string(300, 'h') + "\xC3\xA9"; }
  std::string GetVerb(unsigned) override { return "v\xC3\xA9\xF0\x9F\x98\x80\xFF"; }
  void ExecuteCommand(unsigned) override {}
};

TEST(ContextMenuStrings, CopiesVerbAndHelpTextCutToTheBuffer) {
  struct Case {
    unsigned kind;
    unsigned size;
    std::string expected;
  } ansi[] = {
      {GCS_VERBA, 64, "QuillhavenPublish"},
      {GCS_HELPTEXTA, 64, "IQuillhaven Publish Folder"},
      {GCS_HELPTEXTA, 12, "IQuillhaven"},  // 11 characters and the ending zero
      {GCS_VERBA, 1, ""},
  };
  TMyContextMenu menu;
  for (const auto& c : ansi) {
    SCOPED_TRACE(c.size);
    // The buffer is prefilled with 'x' so that any write beyond size shows up at buf[size]. A size
    // of 1 leaves room only for the ending zero.
    char buf[80];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(menu.GetCommandString(0, c.kind, buf, c.size), ShellStatus::Ok);
    EXPECT_EQ(std::string(buf), c.expected);
    EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer";
  }
}

TEST(ContextMenuStrings, WideKindsAreUtf16AndAtMost254Units) {
  TMyContextMenu menu;
  char16_t buf[300];
  std::fill(std::begin(buf), std::end(buf), u'x');
  // The wide kinds write the same text as char16_t units.
  EXPECT_EQ(menu.GetCommandString(0, GCS_HELPTEXTW, buf, 300), ShellStatus::Ok);
  EXPECT_EQ(std::u16string(buf), u"IQuillhaven Publish Folder");
  std::fill(std::begin(buf), std::end(buf), u'x');
  // A size of 6 gives five units, "Quill", plus the ending zero.
  EXPECT_EQ(menu.GetCommandString(0, GCS_VERBW, buf, 6), ShellStatus::Ok);
  EXPECT_EQ(std::u16string(buf), u"Quill");
  EXPECT_EQ(buf[6], u'x') << "wrote past the buffer";

  LongTextMenu long_menu;
  std::fill(std::begin(buf), std::end(buf), u'x');
  long_menu.GetCommandString(0, GCS_HELPTEXTW, buf, 300);
  // Even with 300 units of room, the help text stops at 254 units. The zero sits at index 254,
  // buf[255] stays 'x', and the é after the cut never appears.
  EXPECT_EQ(std::u16string(buf), std::u16string(254, u'h'));
  EXPECT_EQ(buf[255], u'x');
  long_menu.GetCommandString(0, GCS_VERBW, buf, 300);
  // é becomes one unit, the emoji a surrogate pair, and the invalid 0xFF byte U+FFFD.
  EXPECT_EQ(std::u16string(buf), u"v\u00E9\U0001F600\uFFFD");
}

TEST(ContextMenuStrings, OtherKindsLeaveTheBufferAlone) {
  TMyContextMenu menu;
  // Validation and unknown kinds still report Ok but write nothing.
  for (unsigned kind : {GCS_VALIDATEA, GCS_VALIDATEW, 0x3u, 0x7u}) {
    char buf[16] = "untouched";
    EXPECT_EQ(menu.GetCommandString(0, kind, buf, sizeof buf), ShellStatus::Ok);
    EXPECT_STREQ(buf, "untouched");
  }
}

class ContextMenuRun : public test::StandInSetupTest {
 protected:
  // A handler initialised with the paths and shown in a browsing window's menu.
  void Choose(TMyContextMenu& menu, const std::vector<std::string>& paths) {
    // Initialises the handler, then queries the menu with CMF_EXPLORE, the flag that adds the item
    // in the table above, starting at id 1.
    SelectionData data{ShellStatus::Ok, paths};
    ASSERT_EQ(menu.Initialize(&data), ShellStatus::Ok);
    ShellMenu shown;
    ASSERT_EQ(menu.QueryContextMenu(shown, 0, 1, 10, CMF_EXPLORE).status, ShellStatus::Ok);
  }
};

TEST_F(ContextMenuRun, OneFolderStartsTheSetupProgramOnce) {
  TMyContextMenu menu;
  const std::string folder = Folder("Pictures");
  Choose(menu, {folder});
  // The numeric verb 0 runs the item; the text verb in a later test does not.
  EXPECT_EQ(menu.InvokeCommand(CommandVerb{0u}), ShellStatus::Ok);
  // Children are reaped before their recorded calls are read.
  Reap(menu);
  auto calls = WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  // The setup program gets "-p" and the folder as two separate arguments.
  EXPECT_EQ(calls[0].second, (std::vector<std::string>{"-p", folder}));
}

TEST_F(ContextMenuRun, EachFolderGetsItsOwnStartInSelectionOrder) {
  TMyContextMenu menu;
  // Names a shell would split, expand or run: each must arrive as one argument.
  const std::vector<std::string> folders = {
      Folder("my \"holiday\"; rm -rf x"), Folder("Music"), Folder("it's $(touch pwned) `id` *"),
      Folder(" lead and trail \\ "), Folder("line\nbreak")};
  Choose(menu, folders);
  EXPECT_EQ(menu.InvokeCommand(CommandVerb{0u}), ShellStatus::Ok);
  Reap(menu);
  // One start per folder. Calls are matched to starts by pid, because the children may record in
  // any order.
  ASSERT_EQ(menu.Started().size(), folders.size());
  auto calls = WaitForCalls(folders.size());
  ASSERT_EQ(calls.size(), folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    ASSERT_EQ(menu.Started()[i].error, 0);
    auto call = std::find_if(calls.begin(), calls.end(),
                             [&](const auto& c) { return c.first == menu.Started()[i].pid; });
    ASSERT_NE(call, calls.end());
    EXPECT_EQ(call->second, (std::vector<std::string>{"-p", folders[i]}));
  }
  // The names went through as arguments only: the $(touch pwned) in one of them never ran.
  EXPECT_FALSE(std::filesystem::exists(Path("pwned")));
}

TEST_F(ContextMenuRun, ATextVerbRunsNothing) {
  TMyContextMenu menu;
  Choose(menu, {Folder("Pictures")});
  EXPECT_EQ(menu.InvokeCommand(CommandVerb{std::string("QuillhavenPublish")}),
            ShellStatus::Failed);
  EXPECT_TRUE(menu.Started().empty());
}

TEST_F(ContextMenuRun, WithoutAProgramFolderNothingStarts) {
  // With appdir removed, InvokeCommand still reports Ok but records a single start with pid 0 and
  // a nonzero error.
  ASSERT_TRUE(platform::RegistryDelete(Hive::LocalMachine, "\\software\\quillhaven\\", "appdir"));
  TMyContextMenu menu;
  Choose(menu, {Folder("Pictures")});
  EXPECT_EQ(menu.InvokeCommand(CommandVerb{0u}), ShellStatus::Ok);
  ASSERT_EQ(menu.Started().size(), 1u);
  EXPECT_EQ(menu.Started()[0].pid, 0);
  EXPECT_NE(menu.Started()[0].error, 0);
}

TEST_F(ContextMenuRun, AMissingSetupProgramIsReportedPerPath) {
  // With the setup program gone, each path gets its own start record failing with ENOENT.
  std::filesystem::remove(Path("app/qhsetup"));
  TMyContextMenu menu;
  Choose(menu, {Folder("a"), Folder("b")});
  menu.InvokeCommand(CommandVerb{0u});
  ASSERT_EQ(menu.Started().size(), 2u);
  for (const auto& s : menu.Started()) EXPECT_EQ(s.error, ENOENT);
}

TEST(SetupCommandLine, JoinsTheProgramFolderHoweverItEnds) {
  // The program folder is joined to qhsetup whether it ends in '/', '\\' or neither; an empty
  // folder gives an empty command.
  const std::vector<std::string> expected = {"/opt/qh/qhsetup", "-p", "/x y"};
  EXPECT_EQ(SetupCommand("/opt/qh/", "/x y"), expected);
  EXPECT_EQ(SetupCommand("/opt/qh\\", "/x y"), expected);
  EXPECT_EQ(SetupCommand("/opt/qh", "/x y"), expected);
  EXPECT_TRUE(SetupCommand("", "/x y").empty());
}

}  // namespace
}  // namespace qh::shellext
