#include "plugins/notes/notes_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/files/private_mode.h"
#include "common/messages/message_store.h"
#include "common/records/record_file.h"
#include "common/records/records.h"

namespace qh::notes {

namespace {

constexpr std::string_view kCounterFile = "_settings.txt";
constexpr std::string_view kUploadPrefix = "file_";  // before an upload named like a message
constexpr int kMaxTries = 100000;  // names tried before a store is taken as broken

void MakeFolder(const std::string& folder_path) {
  // A user's folder below msg/ is as private as msg/ itself.
  if (!MakeFoldersWithin(folder_path)) {
    throw std::runtime_error("cannot create " + folder_path);
  }
}

// New content waiting for its name: written whole to a temporary file of the
// target folder first, then linked under a free name. link() fails when the
// name exists, so "is it free" and "take it" are one step and nothing stored is
// ever overwritten; a reader never sees a half-written message.
class PendingFile {
 public:
  PendingFile(const std::string& folder_path, std::string_view bytes)
      : temp_(folder_path + ".pending." + std::to_string(::getpid())) {
    // A leftover of an interrupted call has no write bits and would refuse O_TRUNC.
    ::unlink(temp_.c_str());
    // Created without write bits: the file is born unread; no more open than its folder.
    const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          ModeWithinFolder(folder_path, 0444));
    if (fd < 0) throw std::runtime_error("cannot create " + temp_);
    bool ok = WriteAll(fd, bytes);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
      ::unlink(temp_.c_str());
      throw std::runtime_error("cannot write " + temp_);
    }
  }
  ~PendingFile() { ::unlink(temp_.c_str()); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // True when the content now has that name; false when the name is taken.
  bool LinkAs(const std::string& path) const {
    if (::link(temp_.c_str(), path.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot store " + path);
  }

 private:
  static bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  std::string temp_;
};

std::string NumberedName(char letter, long long number) {
  char name[32];
  std::snprintf(name, sizeof name, "%c%06lld.txt", letter, number);
  return name;
}

}  // namespace

long long NextMessageNumber(const std::string& folder_path) {
  MakeFolder(folder_path);
  const std::string path = folder_path + std::string(kCounterFile);
  RecordTable table;
  if (!LoadRecordList(path, table) || table.empty()) table = {"{cnt=0}"};
  long long current = 0;
  try {
    current = GetFieldInt(table.front(), "cnt", "0");
  } catch (const std::exception&) {
    current = 0;  // a damaged counter starts again; names already taken are skipped
  }
  if (current < 0) current = 0;
  SetField(table.front(), "cnt", std::to_string(current + 1));
  if (!SaveRecordList(path, table)) throw std::runtime_error("cannot save " + path);
  return current;
}

std::string WriteMessage(const std::string& folder_path, const std::string& header,
                         std::string_view body, long long number) {
  MakeFolder(folder_path);
  std::string bytes = header + "\r\n";
  bytes += body;
  bytes += "\r\n";
  const PendingFile pending(folder_path, bytes);
  std::string name = NumberedName('X', number);
  for (int k = 1; k <= kMaxTries; ++k) {
    if (pending.LinkAs(folder_path + name)) return name;
    name = NumberedName('Z', number + k);
  }
  throw std::runtime_error("no free message name in " + folder_path);
}

std::string UploadFileName(std::string_view sent_name) {
  const size_t cut = sent_name.find_last_of("/\\");
  if (cut != std::string_view::npos) sent_name.remove_prefix(cut + 1);
  std::string name;
  for (char c : sent_name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    if (name.empty() && (c == '.' || c == ' ')) continue;
    name += c == ' ' ? '_' : c;
  }
  if (SameText(name, kCounterFile)) return {};
  if (IsMessageFileName(name)) name.insert(0, kUploadPrefix);
  return name;
}

std::string StoreUpload(const std::string& folder_path, const std::string& name,
                        std::string_view bytes) {
  MakeFolder(folder_path);
  const PendingFile pending(folder_path, bytes);
  std::string target = name;
  for (int n = 1; n <= kMaxTries; ++n) {
    if (pending.LinkAs(folder_path + target)) return target;
    target = "copy [" + std::to_string(n) + "] of " + name;
  }
  throw std::runtime_error("no free upload name in " + folder_path);
}

std::string CleanFieldValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '{' && c != '}' && c != '\r' && c != '\n' && c != '\0') out += c;
  }
  return out;
}

}  // namespace qh::notes
