/*
 * Builds the HTML bodies of the plug-in list page and of the page for a plug-in without settings.
 * Both are plain string concatenation, with the style sheet's font markup placed before each text
 * and the bgcolor value inside the BODY and TABLE attributes.
 */
#include "server/plugins/plugin_list_page.h"

#include "common/html/html_escape.h"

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

std::string NoPluginSettingsBody(const std::string& name, const std::string& font,
                                 const std::string& bgcolor, const std::string& message,
                                 const std::string& list_caption) {
  // The name, the message and the list caption are HTML-escaped before they go into the page.
  const std::string title = HtmlEscape(name);
  return "<HTML><HEAD>" + font + "<TITLE>" + title + "</TITLE></HEAD>\r\n<BODY bgcolor=\"" + bgcolor +
         "\" ><center><TABLE bgcolor=\"" + bgcolor + "\" cellpadding=\"5\" cellspacing=\"5\">\r\n" +
         "<TR><TD>" + font + "<B>" + title + "</B></TD></TR><TR><TD>" + font + HtmlEscape(message) +
         "</TD></TR><TR><TD><A HREF=\"/cmd/plugins\">" + font + HtmlEscape(list_caption) +
         "</A></TD></TR></TABLE></center> </BODY></HTML>\r\n";
}

}  // namespace qh
