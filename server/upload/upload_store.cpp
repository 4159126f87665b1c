/*
 * Keeps each upload's record as a field file named by its id under the uploads folder, along with
 * a ledger of the bytes each user has placed; the partial file lives in the target folder and only
 * its name is made here. Records are written whole and atomically, touched to mark use, and listed
 * with their idle time for the sweep and the quota.
 */
#include "server/upload/upload_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/files/app_path.h"
#include "common/files/partial_names.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/http/url.h"
#include "server/upload/tus_headers.h"

namespace qh {

namespace {

std::string RecordPath(std::string_view id) { return UploadsFolder() + std::string(id) + ".txt"; }
std::string LedgerPath() { return UploadsFolder() + "used.txt"; }

// Names and addresses may hold any byte but '/', and the record format keeps
// only some: stored percent-encoded.
std::string Encoded(std::string_view text) { return UrlEncode(text); }
std::string Decoded(std::string_view text) { return UrlDecodePath(text); }

// A missing or unreadable count reads as 0.
std::uint64_t CountField(std::string_view record, std::string_view key) {
  return ReadCount(GetField(record, key)).value_or(0);
}

std::optional<UploadRecord> ReadRecord(std::string_view text, std::string_view id) {
  UploadRecord record;
  record.id = std::string(id);
  record.user = GetField(text, "user");
  record.address = Decoded(GetField(text, "address"));
  record.name = Decoded(GetField(text, "name"));
  record.length = CountField(text, "length");
  record.replace = GetField(text, "replace") == "yes";
  record.root = Decoded(GetField(text, "root"));
  record.below = Decoded(GetField(text, "below"));
  // A record missing its user, name or address is treated as no upload at all; length and replace
  // fall back to their defaults.
  if (record.user.empty() || record.name.empty() || record.address.empty()) return std::nullopt;
  return record;
}

std::mutex ledger_mutex;  // one change of the ledger at a time

}  // namespace

std::string NewUploadId() {
  // Sixteen random bytes give the 32 hex digits and 128 bits of an id; hex has room for the
  // terminating NUL.
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool IsUploadId(std::string_view text) {
  // Only lower-case hex of the exact length passes, so an id can be put into a path without any
  // '/' or '.'.
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string PartialNameOf(std::string_view id) {
  return std::string(kPartialFilePrefix) + "up-" + std::string(id) + ".part";
}

std::string UploadsFolder() { return ProgramFolder() + "var/uploads/"; }

std::optional<UploadRecord> LoadUpload(std::string_view id) {
  if (!IsUploadId(id)) return std::nullopt;
  std::string text;
  if (!ReadWholeFile(RecordPath(id), text)) return std::nullopt;
  return ReadRecord(text, id);
}

bool SaveUpload(const UploadRecord& record) {
  ::mkdir(UploadsFolder().c_str(), 0700);
  std::string text;
  SetField(text, "user", record.user);
  SetField(text, "address", Encoded(record.address));
  SetField(text, "name", Encoded(record.name));
  SetField(text, "length", std::to_string(record.length));
  SetField(text, "replace", record.replace ? "yes" : "no");
  SetField(text, "root", Encoded(record.root));
  SetField(text, "below", Encoded(record.below));
  return WriteFileAtomically(RecordPath(record.id), text + "\r\n", 0600);
}

// Null times set both times to now; the sweep reads the modification time as the last use.
void TouchUpload(std::string_view id) { ::utimensat(AT_FDCWD, RecordPath(id).c_str(), nullptr, 0); }

void ForgetUpload(std::string_view id) { std::remove(RecordPath(id).c_str()); }

std::vector<StoredUpload> StoredUploads() {
  std::vector<StoredUpload> uploads;
  DIR* dir = ::opendir(UploadsFolder().c_str());
  if (!dir) return uploads;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // 36 is 32 hex digits plus ".txt", which skips the ledger used.txt; LoadUpload still checks
    // the id's form.
    if (name.size() != 36 || !name.ends_with(".txt")) continue;
    const std::string_view id = name.substr(0, 32);
    struct stat st {};
    if (::stat(RecordPath(id).c_str(), &st) != 0) continue;
    // idle_seconds is now minus the record's modification time, as TouchUpload last set it.
    if (auto record = LoadUpload(id)) uploads.push_back({std::move(*record), now - st.st_mtime});
  }
  ::closedir(dir);
  return uploads;
}

std::uint64_t UploadedBytes(std::string_view user) {
  std::lock_guard lock(ledger_mutex);
  RecordTable ledger;
  LoadRecordList(LedgerPath(), ledger);
  return CountField(FindRecord(ledger, "user", user), "bytes");
}

void AddUploadedBytes(std::string_view user, std::uint64_t bytes) {
  // Load, add and save run under one lock, so two uploads finishing at once do not lose each
  // other's bytes.
  std::lock_guard lock(ledger_mutex);
  ::mkdir(UploadsFolder().c_str(), 0700);
  RecordTable ledger;
  LoadRecordList(LedgerPath(), ledger);
  const std::uint64_t used = CountField(FindRecord(ledger, "user", user), "bytes") + bytes;
  std::string record;
  SetField(record, "user", user);
  SetField(record, "bytes", std::to_string(used));
  PutRecord(ledger, "user", user, record);
  SaveRecordList(LedgerPath(), ledger);
}

}  // namespace qh
