/*
 * Checks the plug-in list page: one linked row per folder, in the order given, each pointing at
 * the folder's _conf page. The rows are wrapped in the title, font and background colour passed
 * in, and followed by an empty closing row.
 */
#include <gtest/gtest.h>

#include "server/plugins/plugin_list_page.h"

namespace qh {
namespace {

TEST(PluginListPage, ListsEveryFolderInOrder) {
  EXPECT_EQ(PluginListBody({"mobile", "rooms"}, "<font size=2>", "#fff", "Plug-ins"),
            "<HTML><HEAD><font size=2><TITLE>Plug-ins</TITLE></HEAD>\r\n"
            "<BODY bgcolor=\"#fff\" ><center><TABLE bgcolor=\"#fff\" cellpadding=\"5\" "
            "cellspacing=\"5\">\r\n"
            "<tr align=\"center\"><td valign=\"top\" colspan=\"12\"><font size=2><B>Plug-ins"
            "</B></td></tr>"
            "<TR><TD><A HREF=\"/mobile/_conf\"><font size=2>mobile</A></TD></TR>"
            "<TR><TD><A HREF=\"/rooms/_conf\"><font size=2>rooms</A></TD></TR>"
            "<TR></TR></TABLE></center> </BODY></HTML>\r\n");
}

}  // namespace
}  // namespace qh
