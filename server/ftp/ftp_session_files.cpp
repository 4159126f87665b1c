// The commands on folders and single files: CWD, CDUP, DELE, MKD, RMD, RNFR,
// RNTO, SIZE, MDTM and MLST. Each acts on the ConfinedPath the site maps the
// filtered path to; name operations go through the parent folder's descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "server/ftp/ftp_session.h"
#include "server/ftp/listing.h"
#include "server/ftp/virtual_path.h"

namespace qh::ftp {

namespace {

bool StatRegular(const ConfinedPath& path, struct stat& st) {
  FileHandle fd = path.Open(O_PATH);
  return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<ConfinedPath> FtpSession::Map(const std::string& path) {
  return site_.MapFtpPath(client_, path);
}

void FtpSession::ChangeFolder(const std::string& folder) {
  const std::string target = AsFolder(NormalizeVirtualPath(folder));
  std::optional<ConfinedPath> real = Map(target);
  FileHandle fd = real ? real->Open(O_PATH | O_DIRECTORY) : FileHandle();
  if (!fd && target != "\\") return Reply("550 " + DisplayPath(target) + ": No such folder.");
  client_.current_folder = target;
  Reply("250 CWD command successful. " + QuotedPath(DisplayPath(target)) + " is current directory.");
}

void FtpSession::FileCommand(Verb verb, const std::string& path) {
  std::optional<ConfinedPath> real = Map(path);
  if (!real) return Reply("550 " + DisplayPath(path) + ": No such file or folder.");
  struct stat st {};
  if (verb == Verb::Size) {
    if (!StatRegular(*real, st)) return Reply("550 " + DisplayPath(path) + ": No such file.");
    return Reply("213 " + std::to_string(st.st_size));
  }
  if (verb == Verb::Mdtm) {
    if (!StatRegular(*real, st)) return Reply("550 " + DisplayPath(path) + ": No such file.");
    return Reply("213 " + MachineTime(st.st_mtime));
  }
  std::string leaf;
  FileHandle parent = real->OpenParent(leaf);
  if (!parent) return Reply("550 " + DisplayPath(path) + ": Permission denied.");
  int result = -1;
  if (verb == Verb::Dele) {
    // Only files: a folder is removed with RMD.
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      result = ::unlinkat(parent.get(), leaf.c_str(), 0);
    if (result == 0) return Reply("250 DELE command successful.");
  } else if (verb == Verb::Mkd) {
    if (::mkdirat(parent.get(), leaf.c_str(), 0755) == 0)
      return Reply("257 " + QuotedPath(DisplayPath(path)) + " directory created.");
  } else if (verb == Verb::Rmd) {
    if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0)
      return Reply("250 RMD command successful.");
  } else if (verb == Verb::Rnfr) {
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      rename_from_ = *real;
      return Reply("350 File exists, ready for destination name.");
    }
  }
  Reply("550 " + DisplayPath(path) + ": Cannot do that.");
}

void FtpSession::Facts(const std::string& path) {
  std::optional<ConfinedPath> real = Map(path);
  std::string facts;
  // The root is a folder even when its own real folder is missing.
  if (!real || !PathFacts(*real, facts_, facts)) {
    if (NormalizeVirtualPath(path) != "\\") return Reply("550 " + DisplayPath(path) + ": No such file or folder.");
    facts = facts_.type ? "type=dir;" : "";
  }
  const std::string shown = DisplayPath(path);
  Reply("250-Listing " + shown + "\r\n " + facts + " " + shown + "\r\n250 End.");
}

void FtpSession::Rename(const std::string& path) {
  std::optional<ConfinedPath> from = std::exchange(rename_from_, std::nullopt);
  if (!from) return Reply("503 Bad sequence of commands.");
  std::optional<ConfinedPath> to = Map(path);
  // A rename stays within one FTP folder: a move between folders would take a
  // file out of a folder that only allows downloading.
  if (!to || to->root() != from->root())
    return Reply("553 Rename refused: source and target are in different folders.");
  std::string from_leaf, to_leaf;
  FileHandle from_parent = from->OpenParent(from_leaf);
  FileHandle to_parent = to->OpenParent(to_leaf);
  if (from_parent && to_parent &&
      ::renameat(from_parent.get(), from_leaf.c_str(), to_parent.get(), to_leaf.c_str()) == 0)
    return Reply("250 Rename successful.");
  Reply("550 Rename failed.");
}

}  // namespace qh::ftp
