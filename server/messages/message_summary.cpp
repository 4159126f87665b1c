/*
 * Builds the HTML block that shows one user the newest item of the message store, and counts a
 * user's unread items. NewestMessageSummary calls CollectEntries to gather files from the user's
 * verified own folder and from each board whose access rule admits the requester. It then calls
 * Heading for the count line, and either EmptyCell or NewestCell for the first entry after the
 * date sort. The cells take random colours, magnet pictures and letters from the caller's
 * RandomDraw. Visitor text reaching the page passes through HtmlEscape or UrlEncode.
 */
#include "server/messages/message_summary.h"

#include "common/files/app_path.h"
#include "common/files/file_list.h"
#include "common/files/folder_scan.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/support/language.h"
#include "common/messages/message_store.h"
#include "server/access/access_rule.h"
#include "server/http/url.h"

namespace qh {

namespace {

// draw(4) indexes these four entries, so it must return 0 to 3.
constexpr std::string_view kCellColours[] = {"yellow", "orange", "pink", "red"};
constexpr int kMagnetCount = 6;

std::string BoardAddress() {
  std::string address = "/";
  return address.append(kMessageBoardFolder);
}
std::string IndexLink(const SummaryRequest& request) {
  return "<A HREF=\"" + BoardAddress() + "/index\"><DIV>" + request.Caption("en_Open") + "<A>";
}

bool InList(std::string_view list, std::string_view ext) {
  // ext only has to occur somewhere in the list text, so the separators ('.' or ',') play no part.
  // An empty extension never matches.
  return !ext.empty() && list.find(ext) != std::string_view::npos;
}

TFileList CollectEntries(const SummaryRequest& request) {
  TFileList list;
  const std::string store = request.program_folder + "msg/";
  // A personal folder is shown to its owner only, never to someone who merely claims the name.
  if (IsPlainStoreName(request.own_folder)) ScanFolder(list, "", store + request.own_folder, "", false);
  for (const MessageBoard& board : kMessageBoards) {
    if (AccessRule::OfObject(board.rule).AllowsRequester(*request.users, request.user_name, request.password))
      ScanFolder(list, "", store + std::string(board.folder), board.prefix, false);
  }
  // Walks backwards so that Delete(i) only shifts entries that have already been visited.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const std::string name = list.Name(i);
    if (list.IsFolder(i) || IsThumbnailName(name) || AsciiLower(name) == "_settings.txt") list.Delete(i);
  }
  list.SortByDate();
  return list;
}

std::string RandomColour(const RandomDraw& draw) { return std::string(kCellColours[draw(4)]); }
std::string RandomMagnet(const RandomDraw& draw) {
  // With draw(n) in 0..n-1, this names mag1.gif to mag6.gif.
  return "mag" + std::to_string(draw(kMagnetCount) + 1) + ".gif";
}

std::string Heading(const SummaryRequest& request, int count, const RandomDraw& draw) {
  std::string out = "<SCRIPT>" + OpenPageFunction(320) + OpenPageFunction(400) + OpenPageFunction(640) +
                    "</SCRIPT>";
  out += "<center>" + RandomLetters(request.Caption("en_latestmessage"), draw);
  out += "<TABLE width=\"100%\" bgcolor=\"" + request.bgcolor + "\"><TR><TD>" + request.font;
  // The count line reads as item 1 of count, or 0 of 0 when the list is empty.
  out += request.Caption("en_displaymsg") + " " + (count > 0 ? "1" : "0") + " " + request.Caption("en_displaymsgof") +
         " " + std::to_string(count) + "</TD></TR></TABLE>";
  out += "<TABLE width=\"100%\" bgcolor=\"" + request.bgcolor +
         "\" cellspacing =\"10\" cellpadding=\"0\"><TR>\r\n";
  return out;
}

std::string MagnetCell(const SummaryRequest& request, const std::string& colour, const std::string& magnet,
                       const std::string& from, const std::string& title) {
  return "<TD width=\"150\" height=\"150\" bgcolor=\"" + colour + "\" valign=\"top\" halign=\"left\">" +
         request.font + "<image src=\"\\styles\\" + magnet + "\"><I><B>" + from + "</B></I><HR>" + title +
         IndexLink(request);
}

std::string EmptyCell(const SummaryRequest& request, const RandomDraw& draw) {
  const std::string colour = RandomColour(draw);
  const std::string magnet = RandomMagnet(draw);
  return MagnetCell(request, colour, magnet, RandomLetters(request.Caption("en_messages"), draw), "");
}

std::string EntryHeader(const SummaryRequest& request, const TFileList& list) {
  // Only message files carry a header. For any other entry the empty result sends NewestCell on to
  // the file icon.
  if (!IsMessageFileName(list.Name(0))) return {};
  // MessageFolderPath decodes its argument: an entry name is encoded first so a '%' in it stays.
  const std::string path =
      MessageFolderPath(list.Prefix(0) + UrlEncode(list.Name(0)), request.own_folder, request.program_folder);
  return path.empty() ? std::string() : ReadMessageFile(path, false).header;
}

std::string NewestCell(const SummaryRequest& request, const TFileList& list, const RandomDraw& draw) {
  const std::string header = EntryHeader(request, list);
  const std::string title = GetField(header, "title");
  const std::string from = GetField(header, "from");
  if (!title.empty() || !from.empty()) {
    std::string colour = GetField(header, "colour");
    if (colour.empty()) colour = RandomColour(draw);
    std::string magnet = GetField(header, "magnet");
    if (magnet.empty()) magnet = RandomMagnet(draw);
    // Every header field comes from the file, so colour and magnet are escaped as well, since they
    // land inside attributes.
    return MagnetCell(request, HtmlEscape(colour), HtmlEscape(magnet), HtmlEscape(from), HtmlEscape(title));
  }
  std::string address = BoardAddress();
  const std::string prefix = list.Prefix(0);
  if (!prefix.empty()) {
    address += '/';
    // The prefix loses its last character before encoding; for example, "news/" gives the address
    // /mobilemsg/news.
    address += UrlEncode(prefix.substr(0, prefix.size() - 1));
  }
  return "<TD width=\"150\" height=\"150\" valign=\"top\" halign=\"left\">" + request.font +
         FileIcon(address, UrlEncode(list.Name(0))) + "<DIV>" + HtmlEscape(list.Name(0)) + IndexLink(request);
}

}  // namespace

std::string FileIcon(std::string_view address, std::string_view name) {
  const std::string ext = AsciiLower(ExtractFileExt(name));
  std::string out;
  if (InList(".bmp,.jpg,.jpeg,.gif,.ico", ext)) {
    // A picture links to its thumbnail, which is the file's own address with ".xix.jpg" added.
    out = "<IMAGE SRC=\"" + std::string(address) + "/" + std::string(name) + ".xix.jpg\"";
  } else {
    static constexpr std::pair<std::string_view, std::string_view> kIcons[] = {
        {".wav.ra.mp3.aiff.wma.au.", "music.gif"},
        {".avi.rm.vid.wmv.ram.mov.qt.mpg.mpeg.movie", "video.gif"},
        {".txt.text.doc.xls.wps.wp", "textfile.gif"},
        {".htm.html.htt.eml", "htmlfile.gif"},
        {".pdf", "pdffile.gif"},
        {".zip.cab.rar.tar", "zipfile.gif"},
    };
    std::string_view icon = "misc.gif";
    // The first list holding the extension wins; an extension found in none keeps misc.gif.
    for (const auto& [list, file] : kIcons) {
      if (InList(list, ext)) {
        icon = file;
        break;
      }
    }
    out = "<IMAGE SRC=\"\\styles\\" + std::string(icon) + "\"";
  }
  return out + " border=\"0\">";
}

std::string SummaryRequest::Caption(std::string_view key) const {
  // Without a language table every caption is empty text.
  return captions ? LangText(*captions, key) : std::string();
}

std::string NewestMessageSummary(const SummaryRequest& request, const RandomDraw& draw) {
  // Without the board's library only a notice is shown, and no folder is scanned.
  if (!request.board_installed) {
    return "<center>" + RandomLetters(request.Caption("en_messages"), draw) + "<br>" + request.Caption("en_notinstalled") +
           "</center>";
  }
  const TFileList list = CollectEntries(request);
  std::string out = Heading(request, list.Count(), draw);
  if (list.Count() == 0) {
    out += EmptyCell(request, draw);
  } else {
    out += "<center>" + NewestCell(request, list, draw);
  }
  return out + "</tr></table>";
}

int UnreadMessageCount(std::string_view user_name, const std::string& program_folder) {
  // An unsafe name could let the path leave msg/, so it counts nothing.
  if (!IsPlainStoreName(user_name)) return 0;
  TFileList list;
  const std::string folder = program_folder + "msg/" + std::string(user_name) + "/";
  ScanFolder(list, "", folder, "", false);
  int count = 0;
  for (int i = 0; i < list.Count(); ++i) {
    // Only files directly in the folder count; folders are skipped.
    if (!list.IsFolder(i) && IsUnread(folder + list.Name(i))) ++count;
  }
  return count;
}

std::string UnreadMessageText(const RecordTable& captions, int count) {
  // Zero gets its own caption. Any other count is shown in brackets after the new-messages
  // caption, e.g. "[3]".
  if (count == 0) return LangText(captions, "en_nomessages");
  return LangText(captions, "en_newmessages") + " [" + std::to_string(count) + "]  ";
}

}  // namespace qh
