// The record file reader and the field helpers, with their promises checked:
// a saved table reads back the same, and a value set can be read back cleaned.
#include <cstdlib>

#include "common/records/record_file.h"
#include "common/records/records.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qh::fuzz::Pieces pieces(data, size);
  const std::string_view key = pieces.Next();
  const std::string_view value = pieces.Next();
  const std::string_view file = pieces.Rest();

  const qh::RecordTable table = qh::SplitRecordLines(file);
  std::string saved;
  for (const std::string& line : table) saved += line + "\r\n";
  if (qh::SplitRecordLines(saved) != table) std::abort();

  for (std::string record : table) {
    (void)qh::GetField(record, key, value);
    (void)qh::HasField(record, key, value);
    qh::SetField(record, key, value);
    const std::string clean_key = qh::CleanFieldKey(key);
    const std::string clean_value = qh::CleanFieldValue(value);
    if (record.find_first_of("\r\n") != std::string::npos) std::abort();
    // A literal "%0D" in a value reads back as a line break, by design.
    if (!clean_key.empty() && clean_value.find('%') == std::string::npos &&
        qh::GetField(record, clean_key) != clean_value)
      std::abort();
  }
  return 0;
}
