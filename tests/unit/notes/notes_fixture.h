// Drives the notes board through its exported entry points, as the host does:
// a program folder in a temporary folder, the real language table and style
// sheet, a user table with hashed passwords, and the answer bytes as the
// client would receive them. Each call is one HTTP request, so every test here
// can be repeated over a socket against the installed server.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/access/access_rules.h"
#include "common/access/password.h"
#include "common/records/record_file.h"
#include "plugins/contract/quillhaven_plugin.h"
#include "plugins/notes/notes_call.h"
#include "support/temp_folder_test.h"

namespace qh::test {

// One answer of the plug-in.
struct NotesReply {
  int result = QH_PLUGIN_OK;          // what the entry point returned
  qh_answer_status status = QH_SEND_DOC;
  std::string bytes;                  // what it wrote into the answer stream
  std::string document_path;          // the document-path buffer after a GET
};

// One request.
struct NotesCall {
  std::string method = "GET";
  std::string path;          // /mobilemsg/...
  std::string query;         // still URL-encoded
  std::string body;          // POST
  std::string user;
  std::string password;
  bool mobile = false;
};

class NotesTest : public TempFolderTest {
 protected:
  // 12 Dec 2026 20:30:00, shown in UTC.
  static constexpr std::time_t kNow = 1797107400;

  void SetUp() override {
    TempFolderTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    program_ = dir_.string() + "/";
    ASSERT_TRUE(LoadRecordList(QH_SOURCE_DIR "/data/lang/english", language_));
    ASSERT_TRUE(LoadRecordList(QH_SOURCE_DIR "/data/styles/default/style.sheet.txt", style_));
    users_ = Users();
    notes::Clock().now = [] { return kNow; };
    notes::Clock().draw = [](int) { return 2; };  // pink, mag3.gif
  }
  void TearDown() override {
    notes::Clock() = notes::NotesClock{};
    TempFolderTest::TearDown();
  }

  // ann is an administrator, bob and dee family, cat a friend, gus a guest;
  // each one's password is the name followed by "pw".
  static const RecordTable& Users() {
    static const RecordTable users = [] {
      RecordTable table;
      for (auto [name, group] : {std::pair{"ann", "admin"}, {"bob", "family"}, {"cat", "friends"},
                                 {"dee", "family"}, {"gus", "guest"}}) {
        table.push_back(std::string("{user=") + name + "}{password=" +
                        HashPassword(std::string(name) + "pw") + "}{groups=" + group + "}");
      }
      return table;
    }();
    return users;
  }

  NotesReply Run(const NotesCall& call) {
    const std::string document = program_ + "plugins/mobilemsg/" + Rest(call.path);
    std::vector<qh_text> language = Texts(language_), style = Texts(style_), users = Texts(users_);
    qh_table_block block{{language.data(), language.size()}, {style.data(), style.size()},
                         {users.data(), users.size()}, {nullptr, 0}};
    const qh_table_block* block_ref = &block;
    NotesReply reply;
    qh_answer_stream stream{&reply.bytes, &Append};
    qh_plugin_request request{};
    request.contract_version = QH_PLUGIN_CONTRACT_VERSION;
    request.method = T(call.method);
    request.peer_address = T(kPeer);
    request.referer = T(kEmpty);
    request.version = T(kVersion);
    request.path = T(call.path);
    request.params = T(call.query);
    request.document = T(document);
    request.user_name = T(call.user);
    request.password = T(call.password);
    request.program_folder = T(program_);
    request.mobile = call.mobile;
    request.posted = T(call.body);
    char user_record[QH_PLUGIN_BUFFER_SIZE] = {};
    // What the host hands in: the record of a user whose password its
    // Authenticator checked (VerifyPassword here), and nobody else's.
    const std::string stored = call.user.empty() ? std::string() : FindRecord(users_, "user", call.user);
    VerifyPassword(GetField(stored, "password"), call.password);
    if (IsSignedIn(stored, call.password)) std::snprintf(user_record, sizeof user_record, "%s", stored.c_str());
    char document_path[QH_PLUGIN_BUFFER_SIZE] = {};
    const std::string library = program_ + "plugins/mobilemsg/libqhnotes.so";
    if (call.method == "POST") {
      reply.status = QH_WILL_SEND_MYSELF;
      reply.result = PostDocument2(nullptr, library.c_str(), nullptr, &block_ref, &stream,
                                   user_record, &reply.status, &request);
    } else {
      reply.result = GetDocument2(nullptr, library.c_str(), nullptr, &block_ref, &stream,
                                  user_record, document_path, &reply.status, &request);
      reply.document_path = document_path;
    }
    return reply;
  }

  NotesReply Get(const std::string& path, const std::string& query = {}, const std::string& user = {},
                 const std::string& password = {}) {
    return Run({"GET", path, query, {}, user, password});
  }
  NotesReply Post(const std::string& path, const std::string& body, const std::string& user = {},
                  const std::string& password = {}) {
    return Run({"POST", path, {}, body, user, password});
  }
  // Posts a new message as a form would.
  NotesReply PostMessage(const std::string& send_to, const std::string& title, const std::string& text,
                         const std::string& user = {}, const std::string& password = {}) {
    return Post("/mobilemsg/newupd", "sendto=" + send_to + "&newtitle=" + title + "&newtext=" + text +
                                         "&submit=Send", user, password);
  }

  // The content of a file below the program folder ("" when missing).
  std::string Read(const std::string& name) const {
    std::string bytes;
    ReadWholeFile(program_ + name, bytes);
    return bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(program_ + name); }
  // The permission bits of a file below the program folder.
  unsigned Mode(const std::string& name) const {
    struct stat st {};
    return ::stat((program_ + name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
  }
  bool Unread(const std::string& name) const { return (Mode(name) & 0222) == 0; }
  // The body of an answer (after the empty line).
  static std::string Body(const NotesReply& reply) {
    const size_t end = reply.bytes.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.bytes.substr(end + 4);
  }
  // The style's message font, as the pages write it.
  std::string Font() const { return GetField(FindRecord(style_, "section", "message"), "font"); }

  std::string program_;
  RecordTable language_, style_, users_;

 private:
  static constexpr const char* kPeer = "192.168.1.20";
  static constexpr const char* kEmpty = "";
  static constexpr const char* kVersion = "HTTP/1.1";

  static qh_text T(const std::string& text) { return {text.c_str(), text.size()}; }
  static qh_text T(const char* text) { return {text, std::char_traits<char>::length(text)}; }
  static std::vector<qh_text> Texts(const RecordTable& table) {
    std::vector<qh_text> out;
    for (const std::string& line : table) out.push_back(T(line));
    return out;
  }
  static std::string Rest(const std::string& path) {
    const size_t cut = path.find('/', 1);
    return cut == std::string::npos ? std::string() : path.substr(cut + 1);
  }
  static int Append(void* context, const char* data, size_t length) {
    static_cast<std::string*>(context)->append(data, length);
    return 0;
  }
};

}  // namespace qh::test
