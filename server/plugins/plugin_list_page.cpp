#include "server/plugins/plugin_list_page.h"

namespace qh {

std::string PluginListBody(const std::vector<std::string>& folders, const std::string& font,
                           const std::string& bgcolor, const std::string& caption) {
  std::string body = "<HTML><HEAD>" + font + "<TITLE>" + caption + "</TITLE></HEAD>\r\n" +
                     "<BODY bgcolor=\"" + bgcolor + "\" ><center><TABLE bgcolor=\"" + bgcolor +
                     "\" cellpadding=\"5\" cellspacing=\"5\">\r\n";
  body += "<tr align=\"center\"><td valign=\"top\" colspan=\"12\">" + font + "<B>" + caption +
          "</B></td></tr>";
  for (const std::string& name : folders)
    body += "<TR><TD><A HREF=\"/" + name + "/_conf\">" + font + name + "</A></TD></TR>";
  body += "<TR></TR></TABLE></center> </BODY></HTML>\r\n";
  return body;
}

}  // namespace qh
