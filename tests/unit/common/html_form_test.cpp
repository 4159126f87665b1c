/*
 * Checks the markup that the form builders write, down to the byte, and how they escape values a
 * visitor or a stored record supplies. Option lists come from comma text that SplitCommaText
 * splits and OptionValue and OptionLabel cut into value and label. A "dir:" list instead reads a
 * folder under the program folder. The DirOptions fixture points the program folder at a temporary
 * tree in SetUp and restores the earlier folder in TearDown, so the "dir:" tests depend on that
 * order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/files/app_path.h"
#include "common/html/html_form.h"
#include "common/records/option_list.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// The first argument is written before the field unchanged, and every expected string here closes
// with "</FONT>".
TEST(HtmlForm, TextWidgets) {
  struct Case {
    std::string got, want;
  };
  // With the fourth argument true the field is hidden, SIZE is dropped and the value is repeated
  // as page text, escaped the same way as the attribute.
  const Case cases[] = {
      {TextInputField("<f>", "Ann", "user.fullname-0", false, 30),
       "<f><INPUT TYPE=TEXT SIZE=\"30\" VALUE=\"Ann\" NAME=\"user.fullname-0\" autocomplete=\"off\"></FONT>"},
      {TextInputField("<f>", "lobby", "roomname", true, 30),
       "<f><INPUT TYPE=HIDDEN VALUE=\"lobby\" NAME=\"roomname\">lobby</FONT>"},
      {TextAreaField("", "Line one\r\nLine two", "newtext", 5, 20),
       "<textarea NAME=\"newtext\" ROWS=\"5\" COLS=\"20\" wrap=\"virtual\" autocomplete=\"off\">"
       "Line one\r\nLine two</TEXTAREA></FONT>"},
      // Values a visitor set cannot leave the attribute or the text area.
      {TextInputField("", "x\" onfocus=\"y", "n", false, 10),
       "<INPUT TYPE=TEXT SIZE=\"10\" VALUE=\"x&quot; onfocus=&quot;y\" NAME=\"n\" autocomplete=\"off\"></FONT>"},
      {TextInputField("", "<b>", "n", true, 10),
       "<INPUT TYPE=HIDDEN VALUE=\"&lt;b&gt;\" NAME=\"n\">&lt;b&gt;</FONT>"},
      {TextAreaField("", "</textarea><i>", "n", 1, 2),
       "<textarea NAME=\"n\" ROWS=\"1\" COLS=\"2\" wrap=\"virtual\" autocomplete=\"off\">"
       "&lt;/textarea&gt;&lt;i&gt;</TEXTAREA></FONT>"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Value and label split at the first '/', and underscores in the label become spaces, so
// "blue/Blue_sky" gives value "blue" and label "Blue sky"; "Blue" still selects "blue" because the
// match ignores case.
TEST(HtmlForm, SelectFieldMarksTheValueWithoutCaseAndShowsLabels) {
  EXPECT_EQ(SelectField("<f>", "Blue", "colour", "red/Red_one,blue/Blue_sky"),
            "<f><SELECT name=\"colour\"><option value=\"red\" >Red one</option>"
            "<option value=\"blue\"  SELECTED >Blue sky</option></SELECT></FONT>");
  // Quoted items keep their spaces as one item instead of being split at the blank.
  EXPECT_EQ(SelectField("", "deny", "default", "\"allow/Public Access\",\"deny/Private Access\""),
            "<SELECT name=\"default\"><option value=\"allow\" >Public Access</option>"
            "<option value=\"deny\"  SELECTED >Private Access</option></SELECT></FONT>");
  // Without a '/' the item is value and label at once, underscores kept.
  EXPECT_EQ(SelectField("", "", "u", "Big_Red ann"),
            "<SELECT name=\"u\"><option value=\"Big_Red\" >Big_Red</option>"
            "<option value=\"ann\" >ann</option></SELECT></FONT>");
  // Both parts are escaped: '<' and '>' become entities in the value, and '&' becomes "&amp;" in
  // the label.
  EXPECT_EQ(SelectField("", "", "u", "a<b>/x&y"),
            "<SELECT name=\"u\"><option value=\"a&lt;b&gt;\" >x&amp;y</option></SELECT></FONT>");
}

TEST(HtmlForm, PictureSelectFieldMarksTheWholeValueExactly) {
  // Picture items split at '"' rather than '/', so "one.gif\"First_one" is labelled "First one";
  // only the exact-case "two.gif" is marked, not "TWO.GIF". The id "F1" is appended to the script
  // function and image names.
  EXPECT_EQ(PictureSelectField("<f>", "two.gif", "user.face-1", "F1", "/faces/",
                               "one.gif\"First_one,two.gif,TWO.GIF"),
            "<SCRIPT language=\"JavaScript\">function display_imageF1(selection, previewimage,path) "
            "{previewimage.src = path+selection;    }</SCRIPT>"
            "<f><IMAGE NAME=\"PREVIEWF1\" SRC=\"/faces/two.gif\"><br><SELECT name=\"user.face-1\" "
            "onChange=\"display_imageF1(this.value,PREVIEWF1,'/faces/')\">"
            "<option value=\"one.gif\" >First one</option>"
            "<option value=\"two.gif\"  SELECTED >two.gif</option>"
            "<option value=\"TWO.GIF\" >TWO.GIF</option> </SELECT></FONT>");
  // A stored value cannot break out of the preview's address.
  const std::string out = PictureSelectField("", "x\" onerror=\"y", "n", "A", "/f/", "a.gif");
  // The quote reaches the SRC percent-encoded as %22, so it cannot end the attribute.
  EXPECT_NE(out.find("SRC=\"/f/x%22 onerror=%22y\""), std::string::npos);
}

TEST(OptionList, CommaTextSplitsLikeTheStoredListsExpect) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  // Commas and blanks both separate; blanks around items are trimmed; double quotes group, and a
  // doubled quote inside stands for one quote; empty items between or after commas are kept; empty
  // text gives no items; an unclosed quote runs to the end.
  const Case cases[] = {
      {"a,b c", {"a", "b", "c"}},
      {"  a , b  ", {"a", "b"}},
      {"\"x, y\",z", {"x, y", "z"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"", {}},
      {"\"open, never closed", {"open, never closed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.text), c.items) << c.text;
}

TEST(OptionList, ValueAndLabel) {
  // Only the first '/' splits, so later slashes stay in the label: "blue/Blue_sky/x" gives "blue"
  // and "Blue sky/x".
  EXPECT_EQ(OptionValue("blue/Blue_sky/x"), "blue");
  EXPECT_EQ(OptionLabel("blue/Blue_sky/x"), "Blue sky/x");
  // Without a '/' both calls return the whole item, with its underscores kept.
  EXPECT_EQ(OptionValue("a_b"), "a_b");
  EXPECT_EQ(OptionLabel("a_b"), "a_b");
  // The second argument picks the separator; picture lists use '"'.
  EXPECT_EQ(OptionLabel("a.gif\"My_face", '"'), "My face");
}

// A program folder with a picture folder whose name differs in case from the list's.
class DirOptions : public ::testing::Test {
 protected:
  // The folder name carries the process id to keep parallel test runs apart. "Faces" is
  // capitalised while the lists ask for "faces", and the tmp-named files test which callers drop
  // them.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qh-html-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "Faces" / "sub");
    for (const char* name : {"b.GIF", "a.gif", "tmp.x.gif", "TMP.Y.GIF", "c.txt"}) {
      std::ofstream(dir_ / "Faces" / name) << "x";
    }
    // The program folder is global state, so it is saved here and put back in TearDown.
    saved_ = ProgramFolder();
    // A trailing '/' is appended to the folder path.
    SetProgramFolder(dir_.string() + "/");
  }
  void TearDown() override {
    SetProgramFolder(saved_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string saved_;
};

TEST_F(DirOptions, SelectFieldListsTheFolderWithoutTmpNames) {
  // The folder is found without regard to case, the ".GIF" filter ignores case, and names starting
  // with "tmp" are left out. "A.GIF" selects "a.gif".
  EXPECT_EQ(SelectField("", "A.GIF", "face", "dir:faces-.GIF"),
            "<SELECT name=\"face\"><option value=\"a.gif\"  SELECTED >a.gif</option>"
            "<option value=\"b.GIF\" >b.GIF</option></SELECT></FONT>");
  // A missing folder yields an empty list rather than a failure.
  EXPECT_EQ(SelectField("", "", "face", "dir:nothere-.GIF"), "<SELECT name=\"face\"></SELECT></FONT>");
}

TEST_F(DirOptions, DirListFilterAndFolderPart) {
  // The filter ".txt.dir" lets through c.txt and the sub folder.
  EXPECT_EQ(OptionItems("dir:faces-.txt.dir", false), (std::vector<std::string>{"c.txt", "sub"}));
  // Without a '-' the whole rest names the folder and nothing is filtered.
  EXPECT_EQ(OptionItems("dir:faces", true),
            (std::vector<std::string>{"a.gif", "b.GIF", "c.txt", "sub"}));
}

// With an empty value, the first item is both previewed and marked SELECTED. The tmp names stay in
// the list, ordered without regard to case: tmp.x comes before TMP.Y.
TEST_F(DirOptions, PictureSelectFieldKeepsTmpNamesAndPreviewsTheFirstWhenEmpty) {
  EXPECT_EQ(PictureSelectField("<f>", "", "pic", "P1", "/faces/", "dir:faces-.gif"),
            "<SCRIPT language=\"JavaScript\">function display_imageP1(selection, previewimage,path) "
            "{previewimage.src = path+selection;    }</SCRIPT>"
            "<f><IMAGE NAME=\"PREVIEWP1\" SRC=\"/faces/a.gif\"><br><SELECT name=\"pic\" "
            "onChange=\"display_imageP1(this.value,PREVIEWP1,'/faces/')\">"
            "<option value=\"a.gif\"  SELECTED >a.gif</option>"
            "<option value=\"b.GIF\" >b.GIF</option>"
            "<option value=\"tmp.x.gif\" >tmp.x.gif</option>"
            "<option value=\"TMP.Y.GIF\" >TMP.Y.GIF</option> </SELECT></FONT>");
}

}  // namespace
}  // namespace qh
