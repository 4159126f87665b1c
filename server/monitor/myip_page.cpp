/*
 * Builds the System IP page as one HTML table of three rows read from the settings record, each
 * caption and value preceded by the style's font text.
 */
#include "server/monitor/myip_page.h"

#include "common/records/records.h"

namespace qh {

namespace {

// One table row: the font text opens both the caption cell and the value cell.
std::string Row(std::string_view font, std::string_view caption, std::string_view value) {
  return std::string("<tr><td>") + std::string(font) + std::string(caption) + "</td><td>" +
         std::string(font) + std::string(value) + "<BR></td></tr>";
}

}  // namespace

Reply SystemIpReply(std::string_view dnsaliasconf, std::string_view font, std::string_view bgcolor) {
  std::string body = "<HTML><HEAD>" + std::string(font) + "<TITLE>System IP</TITLE></HEAD>\r\n" +
                     "<BODY bgcolor=\"" + std::string(bgcolor) + "\" >";
  body += "<center><table border=\"0\" cellpadding=\"5\" cellspacing=\"5\">";
  // lastip and dnsentry fall back to a notice text when the record lacks them.
  body += Row(font, " Your System IP address is ", GetField(dnsaliasconf, "lastip", "not detected"));
  body += Row(font, " This is mapped to Dynamic Host Name ",
              GetField(dnsaliasconf, "dnsentry", "no dynamic host name set."));
  body += Row(font, " Last Update ", GetField(dnsaliasconf, "last status"));
  body += " </BODY></HTML>\r\n";
  return Reply::CachedPage(std::move(body), std::string(kHtmlContentType));
}

}  // namespace qh
