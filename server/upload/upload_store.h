// A browser upload's state on disk, so that it goes on after a dropped
// connection, a reload of the page or a restart of the server: its record
// in var/uploads/<id>.txt under the program folder (who, where, which name,
// how long) and its partial file in the folder it goes to, whose size is how
// much has arrived. The partial file's name is one that no listing shows and
// no address serves (common/files/partial_names.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qh {

struct UploadRecord {
  std::string id;       // 32 lower-case hex digits: 128 random bits
  std::string user;     // who made it; nobody else may see or continue it
  std::string address;  // the folder's address on the site, decoded, ending in '/'
  std::string name;     // the file's name once whole
  std::uint64_t length = 0;
  bool replace = false;  // asked to replace a file of that name
  // Where the partial file lies, for the sweep of stale uploads only: the
  // folder's root as the settings named it and the folders below it. Every
  // request resolves the address again with the user's current rights.
  std::string root, below;
};

std::string NewUploadId();
bool IsUploadId(std::string_view text);
// The partial file's name inside the folder.
std::string PartialNameOf(std::string_view id);

// The folder of the records, ending in '/'.
std::string UploadsFolder();
std::optional<UploadRecord> LoadUpload(std::string_view id);
bool SaveUpload(const UploadRecord& record);
// Marks the upload as used now: the sweep keeps what is written to.
void TouchUpload(std::string_view id);
void ForgetUpload(std::string_view id);
// Every stored upload, with the seconds since each was last used.
struct StoredUpload {
  UploadRecord record;
  std::int64_t idle_seconds = 0;
};
std::vector<StoredUpload> StoredUploads();

// Bytes the user has placed through finished uploads (var/uploads/used.txt).
std::uint64_t UploadedBytes(std::string_view user);
void AddUploadedBytes(std::string_view user, std::uint64_t bytes);

}  // namespace qh
