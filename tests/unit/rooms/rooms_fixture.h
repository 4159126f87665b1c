// A program folder in a temporary folder, the server's tables loaded from the
// installation data, a clock the test sets, and calls through the plug-in's
// exported entry points as the host makes them: the user record buffer filled
// from the user table before the call and stored back after it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <ctime>
#include <string>

#include "common/access/access_rules.h"
#include "common/access/password.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "plugins/contract/quillhaven_plugin.h"
#include "common/support/record_clock.h"
#include "support/temp_folder_test.h"

namespace qh::rooms::test {

// One answer of the plug-in.
struct Reply {
  int result = QH_PLUGIN_FAILED;
  qh_answer_status status = 0;
  std::string stream;
  // The page after the header lines.
  std::string Body() const {
    // The header ends at the first blank line (CRLF CRLF), and the 4 skips its bytes: "A:
    // b\r\n\r\nhi" gives "hi". A stream with no blank line gives an empty body.
    const size_t end = stream.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : stream.substr(end + 4);
  }
};

class RoomsTest : public qh::test::TempFolderTest {
 protected:
  // 12 Dec 2026 20:00:00 UTC.
  static constexpr std::time_t kStart = 1797105600;

  // The clock's lambda captures this, so a test moves time by assigning now_. TZ is set to UTC so
  // that local-time stamps come out the same on every machine.
  void SetUp() override {
    TempFolderTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    now_ = kStart;
    SetCurrentTimeSource([this] { return now_; });
    // The trailing slash is kept because this string is handed to the plug-in as its program
    // folder.
    folder_ = dir_.string() + "/";
    ASSERT_TRUE(LoadRecordList(std::string(QH_SOURCE_DIR) + "/data/lang/english", language_));
    ASSERT_TRUE(LoadRecordList(
        std::string(QH_SOURCE_DIR) + "/data/styles/default/style.sheet.txt", style_));
  }
  void TearDown() override {
    // The time source is cleared before the base teardown, so the lambda that reads now_ does not
    // outlive the fixture.
    SetCurrentTimeSource(nullptr);
    TempFolderTest::TearDown();
  }

  // The stored time `seconds` before the present.
  std::string Ago(int seconds) const { return CompareTime(now_ - seconds); }

  void WriteRooms(const RecordTable& rooms) {
    Write("settings/rooms.db.txt", "");
    ASSERT_TRUE(SaveRecordList(Path("settings/rooms.db.txt"), rooms));
  }
  RecordTable Rooms() const { return Lines("settings/rooms.db.txt"); }
  // Returns the first record whose roomname field matches, or an empty string when no room has
  // that name.
  std::string Room(std::string_view name) const {
    for (const std::string& r : Rooms()) {
      if (GetField(r, "roomname") == name) return r;
    }
    return {};
  }
  RecordTable ChatLog(std::string_view room) const {
    return Lines("rooms/" + std::string(room) + ".db.txt");
  }
  RecordTable Lines(const std::string& name) const {
    RecordTable lines;
    // A failed load is not checked, so a missing file reads as an empty table.
    LoadRecordList(Path(name), lines);
    return lines;
  }
  std::string User(std::string_view name) const { return FindRecord(users_, "user", name); }
  // What the host hands in: the record of a user whose password its
  // Authenticator checked (VerifyPassword here), and nobody else's.
  static std::string SignedInRecord(const std::string& stored, std::string_view password) {
    // VerifyPassword runs first so that IsSignedIn finds the result already known. The user's
    // record is handed on only when IsSignedIn accepts it; otherwise the record is empty.
    VerifyPassword(GetField(stored, "password"), password);
    return IsSignedIn(stored, password) ? stored : std::string();
  }

  Reply Get(std::string_view user, std::string_view password, std::string_view path,
            std::string_view params = {}) {
    return Call(user, password, "GET", path, params, {});
  }
  Reply Post(std::string_view user, std::string_view password, std::string_view path,
             std::string_view body) {
    return Call(user, password, "POST", path, {}, body);
  }

  std::time_t now_ = kStart;
  std::string folder_;
  RecordTable language_, style_, users_;

 private:
  static qh_text T(std::string_view s) { return {s.data(), s.size()}; }
  // The returned table points into texts and into the strings of records, so both must outlive the
  // plug-in call.
  static qh_table TableOf(const RecordTable& records, std::vector<qh_text>& texts) {
    texts.clear();
    for (const std::string& r : records) texts.push_back(T(r));
    return {texts.data(), texts.size()};
  }
  static int Collect(void* context, const char* data, size_t length) {
    static_cast<std::string*>(context)->append(data, length);
    return 0;
  }

  Reply Call(std::string_view user, std::string_view password, std::string_view method,
             std::string_view path, std::string_view params, std::string_view body) {
    // These vectors live until the call returns, which keeps every table's pointers valid. The
    // virtuals table is always empty.
    std::vector<qh_text> lang, style, users, virtuals;
    const qh_table_block block{TableOf(language_, lang), TableOf(style_, style),
                               TableOf(users_, users), TableOf({}, virtuals)};
    const qh_table_block* block_ref = &block;
    Reply reply;
    qh_answer_stream stream{&reply.stream, &Collect};
    // Both buffers start zeroed. Copying at most size-1 bytes keeps the last byte NUL, so an
    // overlong record is cut but stays terminated.
    char user_record[QH_PLUGIN_BUFFER_SIZE] = {};
    char document[QH_PLUGIN_BUFFER_SIZE] = {};
    // No user name and a wrong password both hand in an empty record.
    const std::string record = user.empty() ? std::string() : SignedInRecord(User(user), password);
    std::strncpy(user_record, record.c_str(), QH_PLUGIN_BUFFER_SIZE - 1);
    const std::string body_copy(body);
    qh_plugin_request request{};
    request.contract_version = QH_PLUGIN_CONTRACT_VERSION;
    request.method = T(method);
    request.version = T("HTTP/1.1");
    request.path = T(path);
    request.params = T(params);
    request.user_name = T(user);
    request.password = T(password);
    request.program_folder = T(folder_);
    request.posted = T(body_copy);
    const bool post = method == "POST";
    // The expected status is preset: QH_WILL_SEND_MYSELF for POST and QH_SEND_DOC otherwise. The
    // plug-in may overwrite it through the pointer.
    reply.status = post ? QH_WILL_SEND_MYSELF : QH_SEND_DOC;
    reply.result = post ? PostDocument2(nullptr, "", nullptr, &block_ref, &stream, user_record,
                                        &reply.status, &request)
                        : GetDocument2(nullptr, "", nullptr, &block_ref, &stream, user_record,
                                       document, &reply.status, &request);
    // The record is read up to its first NUL, as the plug-in left the buffer.
    const std::string back(user_record);
    // A record is stored back only on QH_PLUGIN_OK and when it names a user. PutRecord keys it by
    // that name, so a record naming another user updates that user's record.
    if (reply.result == QH_PLUGIN_OK && !GetField(back, "user").empty()) {
      PutRecord(users_, "user", GetField(back, "user"), back);
    }
    return reply;
  }
};

// How often part occurs in text.
inline size_t Count(std::string_view text, std::string_view part) {
  size_t n = 0;
  // Matches are counted without overlap, because the search resumes after each match: "aaa" with
  // "aa" counts 1.
  for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace qh::rooms::test
