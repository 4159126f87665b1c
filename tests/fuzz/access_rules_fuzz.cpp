// The access rules: a user table, a user's name and password, a protected
// object's record and an address rule, all from the input.
#include "common/access/access_rules.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qh::fuzz::Pieces pieces(data, size);
  const std::string_view name = pieces.Next();
  const std::string_view password = pieces.Next();
  const std::string_view object = pieces.Next();
  const std::string_view address = pieces.Next();
  const qh::RecordTable users = qh::SplitRecordLines(pieces.Rest());
  (void)qh::CheckUserAccess(name, password, object, users);
  const std::string record = qh::FindRecord(users, "user", name);
  (void)qh::CheckAccess(record, name, password, object);
  (void)qh::ContainsAnyItem(object, qh::GetField(record, "groups"));
  (void)qh::CheckAddress(object, address);
  return 0;
}
