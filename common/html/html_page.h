// Page frames, tables and small text converters for generated pages.
//
// Every builder returns markup exactly as the pages have always been written
// (upper-case tags, unquoted attributes in places). Texts are inserted as
// given: callers escape whatever came from a visitor before passing it in.
#pragma once

#include <string>
#include <string_view>

namespace qh {

// The content type of every page this program writes: its pages are UTF-8.
inline constexpr std::string_view kHtmlContentType = "text/html; charset=utf-8";

// The content type of a page whose markup comes from elsewhere (a style's
// template): text/html as it stands when the markup names its own character
// set near its start, otherwise kHtmlContentType.
std::string HtmlContentTypeFor(std::string_view markup);

// The XHTML Mobile 1.0 document type identifiers used by every mobile page.
inline constexpr std::string_view kXhtmlMobilePublicId = "-//OPENWAVE//DTD XHTML Mobile 1.0//EN";
inline constexpr std::string_view kXhtmlMobileSystemId = "http://www.wapforum.org/DTD/xhtml-mobile10.dtd";

// <HTML><HEAD><TITLE>title</TITLE></HEAD> CR LF <BODY bgcolor="colour">; a
// style's extra head markup (a style sheet link), when given, goes before </HEAD>.
std::string HtmlPageStart(std::string_view title, std::string_view bgcolor,
                          std::string_view head = {});

// Desktop: the page head with the four pop-up functions and the body start.
// Mobile: the XHTML Mobile preamble and body start; the title is not used.
std::string HtmlViewerPageStart(std::string_view title, std::string_view bgcolor, bool mobile);

// The XML declaration, document type and html element, each line ended by CR LF,
// with an empty line after the html element.
std::string XhtmlMobilePreamble();

// The script function openpage<size>(url) that opens url in the shared pop-up
// window "Viewer"; size is 120, 320, 400 or 640 (anything else gives "").
std::string OpenPageFunction(int size);

// [<Center>]<TABLE bgcolor=".." cellspacing="s" cellpadding="s" width="w%"> CR LF
std::string HtmlTableStart(bool centre, std::string_view bgcolor, int spacing, int width_percent);
std::string HtmlRowStart();   // <TR>
std::string HtmlRowEnd();     // </TR>
// <TD attributes>content; the blank after TD is written even without attributes.
std::string HtmlCell(std::string_view attributes, std::string_view content);
std::string HtmlCellEnd();    // </TD>
std::string HtmlTableEnd();   // </TABLE></CENTER>
std::string HtmlPageEnd();    // </BODY></HTML>

// Every ' becomes \' so the text fits inside a single-quoted script string.
std::string EscapeQuotes(std::string_view text);
// Every CR becomes <br>; LF stays. Markup in the text is kept: the settings
// texts it serves may hold HTML on purpose.
std::string BreaksToHtml(std::string_view text);

}  // namespace qh
