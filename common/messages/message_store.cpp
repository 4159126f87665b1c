#include "common/messages/message_store.h"

#include <sys/stat.h>

#include "common/records/record_file.h"

namespace qh {

namespace {

constexpr std::string_view kThumbnailSuffixes[] = {".xix.jpg", ".x32.jpg", ".x64.jpg"};
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// '%' and two hex digits become their byte; anything else is kept.
std::string PercentDecode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
        hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool ChangeWriteBits(const std::string& path, bool writable) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~kWriteBits);
  return ::chmod(path.c_str(), mode) == 0;
}

}  // namespace

const MessageBoard* FindMessageBoard(std::string_view name) {
  for (const MessageBoard& board : kMessageBoards) {
    if (board.folder == name) return &board;
  }
  return nullptr;
}

bool IsPlainStoreName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool IsMessageFileName(std::string_view name) {
  constexpr size_t kMinDigits = 6;
  constexpr size_t kExtension = 4;  // ".txt", ".bin"
  if (name.size() < 1 + kMinDigits + kExtension) return false;
  const char letter = static_cast<char>(name.front() | 0x20);
  if (letter != 'x' && letter != 'z') return false;
  const std::string_view digits = name.substr(1, name.size() - 1 - kExtension);
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const std::string extension = AsciiLower(name.substr(name.size() - kExtension));
  return extension == ".txt" || extension == ".bin";
}

bool IsThumbnailName(std::string_view name) {
  if (name.size() < 8) return false;
  const std::string_view tail = name.substr(name.size() - 8);
  for (std::string_view suffix : kThumbnailSuffixes) {
    if (tail == suffix) return true;
  }
  return false;
}

MessageText ReadMessageFile(const std::string& path, bool with_body) {
  MessageText message;
  std::string bytes;
  if (!ReadWholeFile(path, bytes) || bytes.empty()) return message;
  const size_t cr = bytes.find('\r');
  if (cr == std::string::npos) {
    message.header = bytes.substr(0, bytes.size() - 1);
    return message;
  }
  message.header = bytes.substr(0, cr);
  if (!with_body) return message;
  size_t start = cr + 1;
  if (start < bytes.size() && bytes[start] == '\n') ++start;
  // The file's last byte never belongs to the body.
  if (start < bytes.size() - 1) message.body = bytes.substr(start, bytes.size() - 1 - start);
  return message;
}

std::string MessageFolderPath(std::string_view prefixed_name, std::string_view user_name,
                              const std::string& program_folder) {
  const std::string decoded = PercentDecode(prefixed_name);
  const size_t cut = decoded.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? decoded : decoded.substr(cut + 1);
  if (!IsPlainStoreName(name)) return {};
  // The board is the folder in front of the name: a personal file named
  // "my_family.txt" stays in the personal folder.
  const std::string folder = cut == std::string::npos ? std::string() : decoded.substr(0, cut);
  const size_t folder_cut = folder.find_last_of("/\\");
  const std::string board_name = folder_cut == std::string::npos ? folder : folder.substr(folder_cut + 1);
  for (const MessageBoard& board : kMessageBoards) {
    if (board_name == board.folder) {
      return program_folder + "msg/" + std::string(board.folder) + "/" + name;
    }
  }
  if (!IsPlainStoreName(user_name)) return {};
  return program_folder + "msg/" + std::string(user_name) + "/" + name;
}

bool IsUnread(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kWriteBits) == 0;
}

bool SetUnreadMark(const std::string& path) { return ChangeWriteBits(path, false); }

bool ClearUnreadMark(const std::string& path) { return ChangeWriteBits(path, true); }

}  // namespace qh
