/*
 * Turns the path given after -p into a PublishTarget. stat decides between a folder, a regular
 * file with a web page extension, and anything else. A folder takes its caption and type from
 * TAutoPublish's ClassifyFolder flags. A web page is published as its containing folder, with the
 * page as the index. Each failure returns a NotPublishable target with the reason in problem.
 */
#include "setup/wizard/publish_target.h"

#include <sys/stat.h>

#include "setup/content/auto_publish.h"
#include "setup/content/folder_flags.h"

namespace qh::setup {

namespace {

// Only spaces are trimmed, not tabs or line breaks; a text made only of spaces gives "".
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Label {
  const char* caption;
  FolderType type;
};

// The flags are tested in this order, so a folder flagged both MostlyMusic and HasIndexPage
// becomes a music library.
Label LabelFor(unsigned flags) {
  if (flags & MostlyPictures) return {"Publish Picture Album", FolderType::Album};
  if (flags & MostlyMusic) return {"Publish Music Library", FolderType::Music};
  if (flags & HasIndexPage) return {"Publish Web Folder", FolderType::Folder};
  // Only AllVideo without HasOtherFile gives a plain library; every other remaining case is the
  // unknown kind.
  if (!(flags & AllVideo) || (flags & HasOtherFile))
    return {"Publish Unknown Folder Type", FolderType::Library};
  return {"Publish Library", FolderType::Library};
}

}  // namespace

std::string PublishPath(const std::vector<std::string>& args) {
  std::string path;
  // The arguments from index 1 on are joined: {"-p", " My", "Pics"} gives " My Pics", trimmed to
  // "My Pics". Fewer than two arguments give "".
  for (size_t i = 1; i < args.size(); ++i) path += (i > 1 ? " " : "") + args[i];
  return Trim(path);
}

PublishTarget PublishTargetFor(const std::string& given) {
  PublishTarget target;
  target.path = given;
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    target.problem = "The folder " + given + " does not exist.";
    return target;
  }
  if (S_ISDIR(info.st_mode)) {
    const Label label = LabelFor(TAutoPublish().ClassifyFolder(path));
    target.kind = PublishTarget::Kind::Folder;
    target.caption = label.caption;
    target.folder.name = LastComponent(path);
    target.folder.directory = path;
    target.folder.type = label.type;
    if (target.folder.name.empty() || target.folder.name == "/")
      target.problem = "The top folder of the computer cannot be published as a whole.";
    // The kind is set to Folder first and downgraded only when a problem was recorded.
    if (!target.problem.empty()) target.kind = PublishTarget::Kind::NotPublishable;
    return target;
  }
  const std::string name = LastComponent(path);
  if (S_ISREG(info.st_mode) && IsWebPageExtension(LowerExtension(name))) {
    target.kind = PublishTarget::Kind::WebPage;
    target.caption = "Publish Web Folder";
    // In VirtualFolder order: name, directory ending with '/', access left unset, type, the page
    // itself as index, with_index.
    target.folder = {name, FolderOfFile(path), {}, FolderType::Folder, name, true};
    return target;
  }
  target.problem = given + " is not a folder. Only folders and saved web pages can be published.";
  return target;
}

}  // namespace qh::setup
