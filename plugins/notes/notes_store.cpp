#include "plugins/notes/notes_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "common/record_file.h"
#include "common/records.h"

namespace qh::notes {

namespace {

constexpr std::string_view kCounterFile = "_settings.txt";
constexpr int kMaxTries = 100000;  // names tried before a store is taken as broken

void MakeFolder(const std::string& folder_path) {
  std::error_code ec;
  std::filesystem::create_directories(folder_path, ec);
  if (!std::filesystem::is_directory(folder_path)) {
    throw std::runtime_error("cannot create " + folder_path);
  }
}

enum class Created { kYes, kTaken };

// Creates path with the bytes, without write bits (the unread mark), failing
// with kTaken when the name exists. O_EXCL makes "is it free" and "take it" one
// step, so nothing already stored is ever overwritten.
Created CreateUnread(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (fd < 0) {
    if (errno == EEXIST) return Created::kTaken;
    throw std::runtime_error("cannot create " + path);
  }
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.c_str());
    throw std::runtime_error("cannot write " + path);
  }
  return Created::kYes;
}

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
  std::string name = NumberedName('X', number);
  for (int k = 1; k <= kMaxTries; ++k) {
    if (CreateUnread(folder_path + name, bytes) == Created::kYes) return name;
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
  return name;
}

std::string StoreUpload(const std::string& folder_path, const std::string& name,
                        std::string_view bytes) {
  MakeFolder(folder_path);
  std::string target = name;
  for (int n = 1; n <= kMaxTries; ++n) {
    if (CreateUnread(folder_path + target, bytes) == Created::kYes) return target;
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
