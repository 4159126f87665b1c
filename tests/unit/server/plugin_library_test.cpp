/*
 * Tests loading plug-in libraries and calling them through CallPluginGet and CallPluginPost.
 * QH_TEST_PLUGIN and QH_TEST_PLUGIN_WRONG_VERSION are paths to prebuilt test libraries. The test
 * plug-in answers according to the last segment of the request path, which each test picks through
 * Request. Tables holds the record tables a call is given. Each result carries the status,
 * streamed text, document path and any changed user record.
 */
#include <gtest/gtest.h>

#include "server/plugins/plugin_call.h"
#include "server/plugins/plugin_library.h"

namespace qh {
namespace {

struct Tables {
  RecordTable language{"{name=en_Plugins}{text=Plug-ins}"};
  RecordTable style{"{section=body}{bgcolor=#fff}"};
  RecordTable users{"{user=ann}{groups=family}", "{user=bob}{groups=friends}"};
  RecordTable folders;
  // Bundles the four tables in the order PluginTables takes them.
  PluginTables view() const { return {language, style, users, folders}; }
};

std::unique_ptr<PluginLibrary> LoadTestPlugin() {
  std::string error;
  // On failure, Load returns null and fills error, which the expectation prints.
  auto library = PluginLibrary::Load(QH_TEST_PLUGIN, error);
  EXPECT_TRUE(library) << error;
  return library;
}

PluginRequestData Request(const std::string& last_segment) {
  PluginRequestData r;
  r.method = "GET";
  r.version = "HTTP/1.1";
  r.path = "/testplug/" + last_segment;
  r.program_folder = "/opt/qh/";
  r.user_record = "{user=ann}{groups=family}";
  return r;
}

TEST(PluginLibraryPath, OnlyPlainFileNamesInsideTheFolder) {
  struct Case {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"{record=server}{plugindll=librooms.so}", "/app/plugins/rooms/librooms.so"},
      {"{record=page1}{link=x}\r\n{record=server}{plugindll=a.so}", "/app/plugins/rooms/a.so"},
      {"{record=server}{plugindll=../../lib/evil.so}", ""},
      {"{record=server}{plugindll=/usr/lib/evil.so}", ""},
      {"{record=server}{plugindll=sub\\evil.so}", ""},
      {"{record=server}{plugindll=.hidden.so}", ""},
      {"{record=server}{plugindll=}", ""},
      {"{record=page1}{plugindll=a.so}", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PluginLibraryPath("/app/plugins/rooms", c.settings), c.expected) << c.settings;
}

TEST(PluginLibrary, RefusesMissingFilesAndOtherContractVersions) {
  std::string error;
  EXPECT_FALSE(PluginLibrary::Load("/nonexistent/libnone.so", error));
  EXPECT_NE(error.find("cannot load"), std::string::npos);
  EXPECT_FALSE(PluginLibrary::Load(QH_TEST_PLUGIN_WRONG_VERSION, error));
  EXPECT_NE(error.find("another plug-in contract"), std::string::npos) << error;
}

TEST(PluginHandles, LookupIsExactInLetterCase) {
  PluginHandles handles;
  handles.RegisterHandle(PluginHandleName("rooms"), LoadTestPlugin());
  // Lookup uses the full name built by PluginHandleName, and letter case must match exactly.
  EXPECT_TRUE(handles.LookupHandle("plugin-handle-rooms"));
  EXPECT_FALSE(handles.LookupHandle("plugin-handle-Rooms"));
  // Registering the same name again replaces the first library.
  handles.RegisterHandle(PluginHandleName("rooms"), LoadTestPlugin());  // replaces
  handles.UnloadAll();
  EXPECT_TRUE(handles.empty());
}

TEST(PluginCall, StatusesStreamsAndDocumentPaths) {
  auto library = LoadTestPlugin();
  Tables tables;
  struct Case {
    const char* segment;
    qh_answer_status status;
    const char* stream_ends;
    const char* document;
  } cases[] = {
      {"stream", QH_WILL_SEND_MYSELF, "users=2", ""},
      {"empty", QH_WILL_SEND_MYSELF, "", ""},
      {"template", QH_SEND_DOC, "", "/opt/qh/plugins/testplug/page.htt"},
      {"notfound", QH_NOT_FOUND, "", ""},
      {"unauthorised", QH_NOT_AUTHORISED, "", ""},
      {"forbidden", QH_FORBIDDEN, "", ""},
      {"unknown", QH_SEND_DOC, "", ""},
  };
  for (const Case& c : cases) {
    PluginCallResult result = CallPluginGet(*library, tables.view(), Request(c.segment));
    EXPECT_TRUE(result.called);
    EXPECT_FALSE(result.failed) << c.segment;
    EXPECT_EQ(result.status, c.status) << c.segment;
    EXPECT_TRUE(result.stream.ends_with(c.stream_ends)) << c.segment;
    // A template answer names page.htt inside the plug-in's folder under program_folder. An
    // unknown segment still answers SEND_DOC but names no document.
    EXPECT_EQ(result.document_path, c.document) << c.segment;
  }
  PluginCallResult sent = CallPluginGet(*library, tables.view(), Request("sendtext"));
  // Text the plug-in sends itself comes back whole in sent_text, headers included, and the stream
  // stays empty.
  EXPECT_EQ(sent.sent_text, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nsent");
  EXPECT_TRUE(sent.stream.empty());
}

TEST(PluginCall, FailuresAnswerNotFoundAndKeepTheUserRecord) {
  auto library = LoadTestPlugin();
  Tables tables;
  for (const char* segment : {"fail", "throw"}) {
    PluginCallResult result = CallPluginGet(*library, tables.view(), Request(segment));
    EXPECT_TRUE(result.failed) << segment;
    EXPECT_EQ(result.status, QH_NOT_FOUND) << segment;
    // A call that fails or throws is answered as not found, and no changed user record is
    // returned.
    EXPECT_FALSE(result.user_record) << segment;
  }
}

TEST(PluginCall, UserRecordComesBackOnlyWhenItFitted) {
  auto library = LoadTestPlugin();
  Tables tables;
  PluginCallResult touched = CallPluginGet(*library, tables.view(), Request("touch"));
  ASSERT_TRUE(touched.user_record);
  // The touched record comes back with the plug-in's field appended at the end.
  EXPECT_EQ(*touched.user_record, "{user=ann}{groups=family}{visited=yes}");

  PluginRequestData big = Request("touch");
  // With a user record over 1100 bytes long, the touch call returns no record.
  big.user_record = "{user=ann}{note=" + std::string(1100, 'x') + "}";
  PluginCallResult untouched = CallPluginGet(*library, tables.view(), big);
  EXPECT_FALSE(untouched.user_record);

  PluginRequestData visitor = Request("touch");
  visitor.user_record.clear();
  // A visitor with an empty user record gets no record back either.
  EXPECT_FALSE(CallPluginGet(*library, tables.view(), visitor).user_record);
}

TEST(PluginCall, PostedBodiesKeepTheirNulBytes) {
  auto library = LoadTestPlugin();
  Tables tables;
  PluginRequestData post = Request("echo");
  post.method = "POST";
  // The length is given explicitly because a string built from a C literal alone would stop at the
  // nul.
  post.posted = std::string("a\0b", 3);
  PluginCallResult result = CallPluginPost(*library, tables.view(), post);
  EXPECT_EQ(result.status, QH_WILL_SEND_MYSELF);
  // The echo answer is the byte count, a colon and the bytes, so "3:a\0b" shows that the nul
  // reached the plug-in.
  EXPECT_TRUE(result.stream.ends_with(std::string("3:a\0b", 5)));
}

}  // namespace
}  // namespace qh
