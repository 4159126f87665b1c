// The installed plug-ins answer their own address with their start page to a
// signed-in user, and ask a visitor to sign in.
#include <gtest/gtest.h>

#include "common/access/password.h"
#include "server_harness.h"

namespace qh::test {
namespace {

TEST(PluginStartPagesTest, ThePluginsOwnAddressIsItsStartPage) {
  ServerHarness server;
  server.WriteFile("settings/user.db.txt",
                   "{user=ann}{password=" + HashPassword("Secret") + "}{groups=family}\r\n");
  server.WriteSettings("{firstrun=done}");
  server.Start();
  struct Case {
    const char* path;
    const char* start_page_text;
  };
  for (const Case& c : {Case{"/rooms/", "<B>Chat Rooms</B>"}, Case{"/rooms", "<B>Chat Rooms</B>"},
                        Case{"/mobilemsg/", "Write a message"}, Case{"/mobilemsg", "Write a message"}}) {
    SCOPED_TRACE(c.path);
    const std::string signed_in = server.Get(c.path, BasicAuth("ann", "Secret"));
    EXPECT_EQ(signed_in.rfind("HTTP/1.0 200 OK", 0), 0u) << signed_in.substr(0, 200);
    EXPECT_NE(signed_in.find(c.start_page_text), std::string::npos);
    const std::string visitor = server.Get(c.path);
    EXPECT_EQ(visitor.rfind("HTTP/1.0 401", 0), 0u) << visitor.substr(0, 200);
  }
}

}  // namespace
}  // namespace qh::test
