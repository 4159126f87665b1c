/*
 * Tests NameService::Handle directly with request structs of method, path, query and peer address,
 * with no sockets involved. The fixture builds the service on a record file in a temporary folder
 * and gives it a port probe. The probe records which address and port it was asked about and
 * reports only port 80 as open. Get splits a target at '?' and uses a default peer address. Stored
 * reloads the record file from disk, so the tests check what was actually written as well as what
 * was answered.
 */
#include "namesvc/name_service.h"

#include <gtest/gtest.h>

#include "common/records/record_file.h"
#include "support/temp_folder_test.h"

namespace qh::namesvc {
namespace {

class NameServiceTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    service_ = std::make_unique<NameService>(Path("names.db.txt"),
                                             [this](const std::string& a, unsigned short p) {
                                               probed_ = a + ":" + std::to_string(p);
                                               // Only port 80 counts as open, so a portopen query
                                               // for 81 answers closed.
                                               return p == 80;
                                             });
  }
  NameAnswer Get(const std::string& target, const std::string& peer = "198.51.100.4") {
    // With no '?', substr(0, npos) keeps the whole target as the path and the query is empty.
    size_t q = target.find('?');
    return service_->Handle(
        {"GET", target.substr(0, q), q == std::string::npos ? "" : target.substr(q + 1), peer});
  }
  RecordTable Stored() {
    RecordTable table;
    LoadRecordList(Path("names.db.txt"), table);
    return table;
  }
  void AddAnna() {
    ASSERT_EQ(Get("/api/dbzone.cgi?add=1&host=anna&domain=home&version=OSUnknownVER1PRX&pw=ID7"
                  "&mail=a@example.org&port=80")
                  .body,
              "ok");
  }

  std::unique_ptr<NameService> service_;
  std::string probed_;
};

TEST_F(NameServiceTest, AFreeNameIsNotSetAndARegisteredOneGivesItsAddress) {
  EXPECT_EQ(Get("/go/redir.cgi?show=1&host=anna&domain=home").body, "Not Set");
  AddAnna();
  // The name is matched without regard to case. The address given is the peer of the add request,
  // which is Get's default 198.51.100.4.
  EXPECT_EQ(Get("/go/redir.cgi?show=1&host=ANNA&domain=home").body, "198.51.100.4");
  EXPECT_EQ(Get("/api/dbzone.cgi?show=1&host=anna&domain=home").body, "198.51.100.4");
  EXPECT_EQ(Get("/go/redir.cgi?show=1&host=anna&domain=elsewhere").body, "Not Set");
}

TEST_F(NameServiceTest, UpdateTakesThePeersAddressAndOfflineMarksTheName) {
  AddAnna();
  NameAnswer answer =
      Get("/go/redir.cgi?submit=B1&update=1&li=anna&host=anna&pw=ID7&url=auto&port=8080&mail=na"
          "&version=OSUnknownVER2&head=anna&region=home&domain=home",
          "203.0.113.9");
  EXPECT_EQ(answer.body, "good 203.0.113.9");
  EXPECT_EQ(Get("/go/redir.cgi?show=1&host=anna&domain=home").body, "203.0.113.9");
  std::string record = Stored().at(0);
  EXPECT_EQ(GetField(record, "status"), "online");
  EXPECT_EQ(GetField(record, "port"), "8080");
  EXPECT_EQ(Get("/go/redir.cgi?update=1&host=anna&pw=ID7&url=offline&domain=home").body, "offline");
  EXPECT_EQ(GetField(Stored().at(0), "status"), "offline");
}

TEST_F(NameServiceTest, UnknownAccountsAndWrongPasswordsAnswerNoSuchId) {
  AddAnna();
  for (std::string target : {"/go/redir.cgi?update=1&host=bert&pw=ID7&url=auto&domain=home",
                             "/go/redir.cgi?update=1&host=anna&pw=WRONG&url=auto&domain=home",
                             "/go/redir.cgi?update=1&host=anna&url=auto&domain=home",
                             "/go/redir.cgi?update=1&host=anna&pw=WRONG&url=offline&domain=home",
                             "/api/dbzone.cgi?delete=1&host=anna&domain=home&pw=WRONG"})
    EXPECT_EQ(Get(target).body, "no.such.id") << target;
  EXPECT_EQ(Get("/go/redir.cgi?show=1&host=anna&domain=home").body, "198.51.100.4");
}

TEST_F(NameServiceTest, TheOwnerMayReAddButNobodyElseMayTakeTheName) {
  AddAnna();
  // Another password gets 409, while the owner's repeated add succeeds without adding a second
  // record.
  EXPECT_EQ(Get("/api/dbzone.cgi?add=1&host=anna&domain=home&pw=OTHER&mail=x&port=80").status, 409);
  AddAnna();
  EXPECT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Get("/api/dbzone.cgi?delete=1&host=anna&domain=home&pw=ID7").body, "deleted");
  EXPECT_EQ(Get("/go/redir.cgi?show=1&host=anna&domain=home").body, "Not Set");
  EXPECT_TRUE(Stored().empty());
}

TEST_F(NameServiceTest, ThePasswordIsNotStoredInClear) {
  AddAnna();
  std::string stored = GetField(Stored().at(0), "pw");
  EXPECT_FALSE(stored.empty());
  // The stored pw field must be non-empty and must not contain the password text.
  EXPECT_EQ(stored.find("ID7"), std::string::npos);
}

TEST_F(NameServiceTest, NamesSurviveARestart) {
  AddAnna();
  // A second service on the same record file, with no probe, must find the name that the first one
  // stored.
  NameService again(Path("names.db.txt"), nullptr);
  EXPECT_EQ(again.Handle({"GET", "/go/redir.cgi", "show=1&host=anna&domain=home", "::1"}).body,
            "198.51.100.4");
}

// Each target is refused with 400 before anything is stored. The cases include braces, CR LF, NUL,
// a non-numeric port, a space, a leading hyphen, a double dot, a missing pw, and an update url
// other than auto or offline.
TEST_F(NameServiceTest, OnlyPlainNamesAndStorableTextReachTheRecordFile) {
  const char* refused[] = {
      "/api/dbzone.cgi?add=1&host=an%7Bna&domain=home&pw=ID7",
      "/api/dbzone.cgi?add=1&host=anna}{pw=x&domain=home&pw=ID7",
      "/api/dbzone.cgi?add=1&host=anna&domain=home%0D%0A{name=x}&pw=ID7",
      "/api/dbzone.cgi?add=1&host=anna&domain=home&pw=ID7%00",
      "/api/dbzone.cgi?add=1&host=anna&domain=home&pw=ID7&mail=a%7D%7Bip=1",
      "/api/dbzone.cgi?add=1&host=anna&domain=home&pw=ID7&mail=a%0Ab",
      "/api/dbzone.cgi?add=1&host=anna&domain=home&pw=ID7&version=%7B",
      "/api/dbzone.cgi?add=1&host=anna&domain=home&pw=ID7&port=80x",
      "/api/dbzone.cgi?add=1&host=my%20pc&domain=home&pw=ID7",
      "/api/dbzone.cgi?add=1&host=-anna&domain=home&pw=ID7",
      "/api/dbzone.cgi?add=1&host=anna&domain=home..x&pw=ID7",
      "/api/dbzone.cgi?add=1&host=anna&domain=home",
      "/go/redir.cgi?update=1&host=anna&pw=ID7&url=10.0.0.1&domain=home",
  };
  for (const char* target : refused) EXPECT_EQ(Get(target).status, 400) << target;
  EXPECT_TRUE(Stored().empty());
}

TEST_F(NameServiceTest, GetIpAndPortOpenAnswerAboutTheCaller) {
  EXPECT_EQ(Get("/api/getip.pl", "203.0.113.9").body, "203.0.113.9");
  EXPECT_EQ(
      Get("/api/portopen.pl?queryport=80&version=OSUnknownVER1PRXCONT0&uid=ID7", "203.0.113.9")
          .body,
      "open");
  // The probe is asked about the caller's own address and the queried port.
  EXPECT_EQ(probed_, "203.0.113.9:80");
  EXPECT_EQ(Get("/api/portopen.pl?queryport=81").body, "closed");
  // 70000 is above the largest TCP port, 65535, so the query is refused.
  EXPECT_EQ(Get("/api/portopen.pl?queryport=70000").status, 400);
}

TEST_F(NameServiceTest, OtherMethodsAndRequestsAreRefused) {
  // Only GET is served, giving 405 otherwise; a known path with no recognised action gives 404.
  EXPECT_EQ(service_->Handle({"POST", "/go/redir.cgi", "show=1&host=a&domain=b", "::1"}).status,
            405);
  EXPECT_EQ(Get("/go/redir.cgi?frobnicate=1").status, 404);
}

}  // namespace
}  // namespace qh::namesvc
