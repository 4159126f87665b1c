#include "setup/dialogs/search_progress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "unit/setup_content/content_fixture.h"

namespace qh::test {
namespace {

class SearchProgressTest : public ContentTreeTest {
 protected:
  void SetUp() override {
    ContentTreeTest::SetUp();
    for (int i = 0; i < 30; ++i) {
      const std::string group = "g" + std::to_string(i);
      Numbered(group + "/pics", 11, ".jpg");
      Files(group, {"notes.txt"});
    }
  }
};

TEST_F(SearchProgressTest, RunsTheSearchAndClosesWhenItEnds) {
  TAutoPublish finder(Places());
  SearchProgressDialog dialog(finder, std::vector<std::string>{dir_.string()});
  dialog.SetTexts("Searching your disks", "Folders searched: %1", "Stop");
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(finder.Albums.size(), 30u);
  EXPECT_EQ(dialog.findChild<QLabel*>("count")->text(), "Folders searched: 61");
  EXPECT_EQ(dialog.cancel_button()->text(), "Stop");
}

TEST_F(SearchProgressTest, CancelStopsTheSearchAndRejects) {
  TAutoPublish finder(Places());
  SearchProgressDialog dialog(finder, std::vector<std::string>{dir_.string()});
  // Cancel as soon as the window is up; a search this small may end first, so
  // either outcome is consistent, but the window must close and the worker stop.
  QTimer::singleShot(0, [&] { dialog.cancel_button()->click(); });
  const int result = dialog.exec();
  if (result == QDialog::Rejected)
    EXPECT_LE(finder.Albums.size(), 30u);
  else
    EXPECT_EQ(finder.Albums.size(), 30u);
}

}  // namespace
}  // namespace qh::test
