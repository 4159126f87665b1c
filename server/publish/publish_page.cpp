/*
 * These helpers check a requested path, build the folder-list record for one that is a folder, and
 * otherwise render a small page saying why it cannot be published. FitsRecord guards both the path
 * and the type, so neither can end a record field or a line.
 */
#include "server/publish/publish_page.h"

#include "common/files/app_path.h"
#include "common/html/html_escape.h"

namespace qh {

namespace {

// Record syntax: these would end a field or a line of the folder list.
bool FitsRecord(std::string_view text) {
  // The explicit length of 5 makes the view include the NUL; a plain literal would end just before
  // it.
  return text.find_first_of(std::string_view("{}\r\n\0", 5)) == std::string_view::npos;
}

std::string Message(PublishTarget target, std::string_view path) {
  switch (target) {
    case PublishTarget::NoPath:
      return "you must select a path";
    case PublishTarget::File:
      return "file " + HtmlEscape(path);
    // The default branch covers both Missing and Folder, so a Folder target would also read "does
    // not exist".
    default:
      return "does not exist " + HtmlEscape(path);
  }
}

}  // namespace

PublishTarget ClassifyPublishPath(const std::string& path) {
  if (path.empty()) return PublishTarget::NoPath;
  // A path holding record syntax counts as missing before the disk is even consulted.
  if (!FitsRecord(path)) return PublishTarget::Missing;
  const std::string local = NormalizeSeparators(path);
  if (FolderExists(local)) return PublishTarget::Folder;
  if (FileExists(local)) return PublishTarget::File;
  return PublishTarget::Missing;
}

std::string PublishedFolderName(std::string_view path) {
  // For "C:\data\photos" the name is "photos"; for "/srv/share/" it is empty.
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PublishRecord(std::string_view path, std::string_view ftype) {
  // Only the type is checked here. The path is written as it stands, and it holds no record syntax
  // only if ClassifyPublishPath accepted it.
  std::string type = FitsRecord(ftype) ? std::string(ftype) : std::string();
  return "{virtual=" + PublishedFolderName(path) + "}{directory=" + std::string(path) +
         "}{groups=}{users=}{default=allow}{type=" + type + "}";
}

std::string PublishFormPath(std::string_view folder_name) {
  return "/cmd/publishfolder-" + std::string(folder_name);
}

Reply PublisherReply(PublishTarget target, std::string_view path, std::string_view font,
                     std::string_view bgcolor) {
  // Font and bgcolor go into the page unescaped; only the path is escaped, inside Message.
  std::string body = "<HTML><HEAD>" + std::string(font) +
                     "<TITLE>Windows Publisher</TITLE></HEAD>\r\n<BODY bgcolor=\"" +
                     std::string(bgcolor) + "\" >" + Message(target, path) +
                     "<center></BODY></HTML>\r\n";
  return Reply::Page(std::move(body));
}

}  // namespace qh
