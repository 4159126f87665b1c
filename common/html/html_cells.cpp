#include "common/html/html_cells.h"

#include <array>

#include "common/files/app_path.h"
#include "common/html/html_address.h"
#include "common/html/html_escape.h"
#include "common/html/html_page.h"
#include "common/image/thumbnail.h"
#include "common/support/language.h"
#include "common/records/records.h"
#include "common/support/utf8.h"

namespace qh {

namespace {

constexpr std::string_view kPictureExts = ".bmp,.jpg,.jpeg,.gif,.ico";
constexpr std::string_view kSoundExts = ".wav.ra.mp3.aiff.wma.au.";
// Pictures from phones and cameras of today, matched by the whole extension:
// the lists above match pieces of extensions, and every extension they knew
// keeps its cell.
constexpr std::array<std::string_view, 4> kPhonePictureExts = {".heic", ".heif", ".webp", ".avif"};

struct IconList {
  std::string_view exts;
  std::string_view icon;
};

constexpr std::array<IconList, 5> kIconLists = {{
    {".avi.rm.vid.wmv.ram.mov.qt.mpg.mpeg.movie", "video.gif"},
    {".txt.text.doc.xls.wps.wp", "textfile.gif"},
    {".htm.html.htt.eml", "htmlfile.gif"},
    {".pdf", "pdffile.gif"},
    {".zip.cab.rar.tar", "zipfile.gif"},
}};

// The lists are matched as substrings on purpose (".jp" counts as a picture);
// an empty extension would match everything, so it matches nothing.
bool InList(std::string_view list, std::string_view lower_ext) {
  return !lower_ext.empty() && list.find(lower_ext) != std::string_view::npos;
}

// A link inside href="javascript:openpageNNN('...')"; the target is escaped for
// the script string, since a file name may hold a quote.
std::string PopupLink(int size, std::string_view target) {
  return "<A HREF=\"javascript:openpage" + std::to_string(size) + "('" + EscapeScriptString(target) +
         "')\">";
}

std::string DownloadLink(const RecordTable& captions, const std::string& link, std::string_view prefix) {
  return "<DIV><A HREF=\"" + link + "\" download>" + std::string(prefix) + LangText(captions, "en_download") +
         "</A></DIV>";
}

std::string ImageTail(std::string_view description) {
  return "alt=\"" + HtmlEscape(description) + "\"><DIV>";
}

// The full-size link of a picture that browsers do not show (HEIC) leads to
// its JPEG at the 600-pixel size, and a download link follows for the file.
std::string PictureCell(const RecordTable& captions, const std::string& link, std::string_view description,
                        std::string_view prefix, bool edit, bool shown_by_browsers) {
  std::string out = "<TD >";
  out += "<A HREF=\"" + link + (shown_by_browsers ? "" : ".x64.jpg") + "\" target=\"_blank\">";
  out += "<IMAGE SRC=\"" + link + ".xix.jpg\" border=\"0\"" + ImageTail(description);
  out += std::string(prefix) + LangText(captions, "en_FullSize") + "<A></DIV>";
  out += PopupLink(320, link + ".x32.jpg") + "<DIV>" + std::string(prefix) + LangText(captions, "en_Small") + "<A>";
  out += PopupLink(640, link + ".x64.jpg") + "<DIV>" + std::string(prefix) + LangText(captions, "en_Normal") + "<A>";
  if (edit) {
    out += PopupLink(320, link + "?edit=title") + "<DIV>" + std::string(prefix) + LangText(captions, "en_edit") + "<A>";
  }
  if (!shown_by_browsers) out += DownloadLink(captions, link, prefix);
  return out;
}

// A video shows a frame of itself (its thumbnail) under a play mark and opens
// in the player pop-up; the file itself is downloaded.
std::string VideoCell(const RecordTable& captions, const std::string& link, std::string_view shown,
                      std::string_view description, std::string_view prefix) {
  std::string out = "<TD align=center>";
  out += PopupLink(640, link + "?edit=play");
  out += "<SPAN class=\"qh-video\"><IMAGE SRC=\"" + link + ".xix.jpg\" border=\"0\"alt=\"" +
         HtmlEscape(description) + "\"><SPAN class=\"qh-play\">&#9654;</SPAN></SPAN><DIV>";
  out += std::string(prefix) + std::string(shown) + "</A></DIV>";
  return out + DownloadLink(captions, link, prefix);
}

std::string SoundCell(const RecordTable& captions, const std::string& link, std::string_view shown,
                      std::string_view description, std::string_view prefix) {
  std::string out = "<TD align=center>";
  out += PopupLink(120, link + "?edit=play");
  out += "<IMAGE SRC=\"\\styles\\music.gif\" border=\"0\"" + ImageTail(description);
  // The link says download, so the browser saves the song instead of playing it.
  out += std::string(prefix) + std::string(shown) + "<A><DIV><A HREF=\"" + link + "\" download>";
  out += std::string(prefix) + LangText(captions, "en_download") + "</A>";
  return out;
}

std::string IconCell(const std::string& link, std::string_view icon, std::string_view shown,
                     std::string_view description, std::string_view prefix) {
  std::string out = "<TD align=center>";
  out += "<A HREF=\"" + link + "\" target=\"_blank\">";
  out += "<IMAGE SRC=\"\\styles\\" + std::string(icon) + "\" border=\"0\"" + ImageTail(description);
  out += std::string(prefix) + std::string(shown) + "<A>";
  return out;
}

}  // namespace

std::string ShortFileName(std::string_view name) {
  constexpr size_t kShownCharacters = 11;
  const std::string_view head = Utf8Head(name, kShownCharacters);
  if (head.size() == name.size()) return std::string(name);
  return std::string(head) + "..";
}

bool IsPhonePicture(std::string_view lower_ext) {
  for (std::string_view known : kPhonePictureExts)
    if (lower_ext == known) return true;
  return false;
}

std::string FileIconFor(std::string_view lower_ext) {
  for (const IconList& list : kIconLists) {
    if (InList(list.exts, lower_ext)) return std::string(list.icon);
  }
  return "misc.gif";
}

std::string FolderCell(std::string_view address, std::string_view name, std::string_view prefix) {
  std::string link = EscapeAddress(std::string(address) + "/" + std::string(name));
  std::string out = "<TD><center><IMAGE SRC=\"\\styles\\folder.gif\"><A HREF=\"";
  out += link + "/plist.0-10\"><DIV>";
  out += std::string(prefix) + HtmlEscape(name) + "<A></center><TD>";
  return out;
}

std::string FileCell(const RecordTable& captions, std::string_view address, std::string_view file_name,
                     std::string_view description, std::string_view prefix, bool edit) {
  const std::string link = EscapeAddress(std::string(address) + "/" + std::string(file_name));
  const std::string shown = HtmlEscape(ShortFileName(file_name));
  const std::string ext = AsciiLower(ExtractFileExt(file_name));
  std::string out;
  if (InList(kPictureExts, ext) || IsPhonePicture(ext)) {
    out = PictureCell(captions, link, description, prefix, edit, BrowsersShow(file_name));
  } else if (IsVideoName(file_name)) {
    out = VideoCell(captions, link, shown, description, prefix);
  } else if (InList(kSoundExts, ext)) {
    out = SoundCell(captions, link, shown, description, prefix);
  } else {
    out = IconCell(link, FileIconFor(ext), shown, description, prefix);
  }
  return out + "</TD>";
}

}  // namespace qh
