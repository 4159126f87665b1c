#include "plugins/notes/notes_quota.h"

#include <sys/stat.h>

#include <stdexcept>

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/http/url.h"

namespace qh::notes {

namespace {

// Beside the board folders, where no listing or file address reaches: folder
// names beginning with '_' are boards, never users.
std::string LedgerPath(const std::string& program_folder) { return program_folder + "msg/_uploads.txt"; }

// The entry's file, or -1 when it is gone. Names are stored percent-encoded:
// an upload's name may hold bytes that mean something in record syntax.
int64_t StoredSize(const std::string& program_folder, const std::string& entry) {
  const std::string file = UrlDecodeForm(GetField(entry, "file"));
  struct stat st {};
  if (file.empty() || ::lstat((program_folder + "msg/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}

RecordTable LoadLedger(const std::string& program_folder) {
  RecordTable ledger;
  LoadRecordList(LedgerPath(program_folder), ledger);
  return ledger;
}

}  // namespace

UploadUse MeasureUploads(const std::string& program_folder, std::string_view user) {
  UploadUse use;
  for (const std::string& entry : LoadLedger(program_folder)) {
    const int64_t size = StoredSize(program_folder, entry);
    if (size < 0) continue;
    use.total += size;
    if (SameText(GetField(entry, "user"), user)) use.user += size;
  }
  return use;
}

void RecordUpload(const std::string& program_folder, std::string_view user, const std::string& file) {
  RecordTable kept;
  for (std::string& entry : LoadLedger(program_folder))
    if (StoredSize(program_folder, entry) >= 0) kept.push_back(std::move(entry));
  std::string entry;
  SetField(entry, "file", UrlEncode(file));
  SetField(entry, "user", user);
  kept.push_back(std::move(entry));
  if (!SaveRecordList(LedgerPath(program_folder), kept))
    throw std::runtime_error("cannot save " + LedgerPath(program_folder));
}

}  // namespace qh::notes
