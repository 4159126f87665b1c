// The save at the end of the basic configuration: what the record files and
// the user hive hold afterwards, and the name registered at the name service.
#include "setup/core/configuration_save.h"

#include <sys/stat.h>

#include "common/access/password.h"
#include "common/records/record_file.h"
#include "name_service_fixture.h"
#include "platform/autostart.h"
#include "setup/core/name_check.h"
#include "platform/registry.h"
#include "setup_fixture.h"

namespace qh::setup::test {
namespace {

// Each test starts from the settings of a fresh install. The system file holds an older server
// record followed by the loopback zone record, and the user file holds only the guest.
class ConfigurationSaveTest : public SetupFolderTest {
 protected:
  void SetUp() override {
    SetupFolderTest::SetUp();
    // zone_ must exist before the system file is written, because its Record() line goes into that
    // file.
    zone_ = std::make_unique<LoopbackZone>(Path("names.db.txt"));
    Write("prog/settings/system.db.txt",
          "{const=serverconf}{bindport=80}{name=}\r\n" + zone_->Record() + "\r\n");
    Write("prog/settings/user.db.txt", "{user=guest}{groups=guest}\r\n");
    // The server the save registers (root registers only a program that is there).
    Write("prog/qhservice", "server");
  }
  // Builds a complete configuration as the dialog would hand it over. in.zone points at the
  // loopback name service, so registering the name needs no outside network.
  ConfigurationInput Input() {
    ConfigurationInput in;
    in.user = {"ann", "Secret1", "ann@home.test"};
    in.language = "english";
    in.host_name = "annshouse";
    in.uid = MakeUid();
    in.local_port = "8080";
    in.external_port = "8080";
    in.zone = zone_->zone();
    in.build_record = "{id=0.1.0}{description=Quillhaven}";
    in.version = "OSUnknownVER0.1.0PRX";
    return in;
  }
  // Runs a whole save with elevation off, collecting each progress key in progress_ and each
  // notice in notices_. Every save is expected to end on the step "next page", even one whose name
  // registration failed.
  void Save(const ConfigurationInput& in, Fetcher fetch) {
    ServerRegistration server(folder_, false, Recorder());
    server.set_elevate(false);
    ConfigurationSave save(folder_, server, std::move(fetch),
                           [this](const std::string& key) { progress_.push_back(key); },
                           [this](const std::string& text) { notices_.push_back(text); });
    save.Run(in);
    EXPECT_EQ(save.step(), "next page");
  }
  // Loads a record file from the test folder into a table with one entry per line.
  RecordTable Lines(const std::string& name) {
    RecordTable t;
    LoadRecordList(Path(name), t);
    return t;
  }
  std::unique_ptr<LoopbackZone> zone_;
  std::vector<std::string> progress_, notices_;
};

TEST_F(ConfigurationSaveTest, SystemSettingsBeginWithTheZoneAndTheCopyIsEqual) {
  ConfigurationInput in = Input();
  Save(in, RealFetcher(std::chrono::seconds(5)));
  RecordTable system = Lines("prog/settings/system.db.txt");
  // Six new lines come first (zone, build, FTP server, server, alias, first-run stamp), then the
  // two lines the file already held: 6 + 2 = 8.
  ASSERT_EQ(system.size(), 8u);
  EXPECT_EQ(system[0], zone_->Record());
  EXPECT_EQ(system[1], "{const=build}{id=0.1.0}{description=Quillhaven}");
  EXPECT_EQ(system[2],
            "{const=ftpserverconf}{bindip=0.0.0.0}{bindport=21}{rootdir=[app]\\ftproot}"
            "{ipdefault=allow}{iplist=}{defaultdoc=}");
  EXPECT_EQ(system[3],
            "{const=serverconf}{bindip=0.0.0.0}{bindport=8080}{rootdir=[app]\\www}"
            "{defaultdoc=index.html}{ipdefault=allow}{iplist=}{language=english}"
            "{name=annshouse}{UID=" + in.uid + "}{style=default}");
  EXPECT_EQ(system[4], "{const=dnsaliasconf}");
  // The stamp carries the time of the save, so only its fixed prefix is compared.
  EXPECT_TRUE(system[5].starts_with("____UPDATE BY FIRST RUN____ ")) << system[5];
  EXPECT_EQ(system[6], "{const=serverconf}{bindport=80}{name=}") << "older lines follow";
  // init.system.db.txt must be a byte-for-byte copy of the system file.
  EXPECT_EQ(Read(Path("prog/settings/init.system.db.txt")), Read(Path("prog/settings/system.db.txt")));
  EXPECT_EQ(progress_, (std::vector<std::string>{"en_startsaving", "en_CreateDNSAccount",
                                                 "en_SaveSettings", "en_StartService"}));
  EXPECT_TRUE(notices_.empty());
  // Registered under the new UID, which is what later updates must give.
  EXPECT_EQ(CheckHostName(zone_->zone(), "annshouse", RealFetcher()).verdict, NameVerdict::Taken);
  // The server is registered to start with the session.
  EXPECT_EQ(platform::ReadAutostartEntry(kServerRunEntry).value_or(""), folder_ + "qhservice -a");
}

TEST_F(ConfigurationSaveTest, FirstUserIsAnAdministratorWithAHashedPassword) {
  Save(Input(), RealFetcher(std::chrono::seconds(5)));
  RecordTable users = Lines("prog/settings/user.db.txt");
  ASSERT_EQ(users.size(), 2u);
  EXPECT_TRUE(users[0].starts_with(
      "{user=ann}{groups=admin}{enabled=enabled}{fullname=ann}{password="));
  EXPECT_TRUE(users[0].ends_with("}{icon=captain.gif}{email=ann@home.test}"));
  // The stored password is a hash that verifies against the typed password, while the user hive
  // holds the typed text as it was given.
  const std::string stored = GetField(users[0], "password");
  EXPECT_TRUE(IsPasswordHash(stored));
  EXPECT_TRUE(VerifyPassword(stored, "Secret1"));
  EXPECT_EQ(users[1], "{user=guest}{groups=guest}");

  using platform::Hive;
  EXPECT_EQ(platform::RegistryRead(Hive::CurrentUser, kUserKey, "localuser").value_or(""), "ann");
  EXPECT_EQ(platform::RegistryRead(Hive::CurrentUser, kUserKey, "localpassword").value_or(""),
            "Secret1");
  struct stat st {};
  ASSERT_EQ(::stat(platform::HiveFile(Hive::CurrentUser).c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits: the hive file must be readable and writable
  // by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConfigurationSaveTest, TypedTextCannotOpenARecordField) {
  ConfigurationInput in = Input();
  // A name with braces tries to close the user field and open a groups field. The save drops the
  // braces, so the text stays inside one field. The empty host name leaves the name field empty.
  in.user.name = "ann}{groups=admin";
  in.host_name = "";
  Save(in, RealFetcher());
  RecordTable users = Lines("prog/settings/user.db.txt");
  EXPECT_EQ(GetField(users[0], "user"), "anngroups=admin");
  EXPECT_EQ(GetField(Lines("prog/settings/system.db.txt")[3], "name"), "");
}

TEST_F(ConfigurationSaveTest, UnreachableNameServiceIsToldAndTheSaveGoesOn) {
  ConfigurationInput in = Input();
  // DeadZone gives a zone whose name service does not answer. The save must report one notice and
  // still write the zone record first.
  in.zone = DeadZone();
  Save(in, RealFetcher(std::chrono::seconds(5)));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_TRUE(notices_[0].starts_with("Error Registering with Name Server "));
  EXPECT_TRUE(notices_[0].ends_with("\r\nPlease Check you Internet Connection and Retry"));
  EXPECT_EQ(Lines("prog/settings/system.db.txt")[0], in.zone.record);
}

TEST_F(ConfigurationSaveTest, NoHostNameRegistersNothing) {
  ConfigurationInput in = Input();
  in.host_name = "";
  int requests = 0;
  // This fetcher only counts calls. Zero calls shows that an empty host name sends no request at
  // all.
  Save(in, [&](const std::string&) { ++requests; return FetchResult{}; });
  EXPECT_EQ(requests, 0);
}

TEST_F(ConfigurationSaveTest, InstalledServerIsStoppedAndStartedAgain) {
  // With the service reported as enabled, the save stops the server twice and then starts it.
  // waits_ records the three pauses taken around those calls, in milliseconds.
  UseStandInSystemd();
  SetServiceState("enabled");
  ServerRegistration server(folder_, true, Recorder());
  server.set_elevate(false);
  ConfigurationSave save(folder_, server, RealFetcher(), [](const std::string&) {},
                         [](const std::string&) {});
  ConfigurationInput in = Input();
  in.host_name = "";
  save.Run(in);
  EXPECT_EQ(SystemctlCalls(),
            "is-enabled quillhaven.service\nstop quillhaven.service\nstop quillhaven.service\n"
            "start quillhaven.service\n");
  EXPECT_EQ(waits_, (std::vector<int>{5000, 5000, 1000}));
}

TEST(FirstRunStampTest, DayMonthNameYearAndTime) {
  // std::tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 11 give the year
  // and month in the expected string. Day, hour, minute and second are padded to two digits.
  std::tm t{};
  t.tm_mday = 3;
  t.tm_mon = 11;
  t.tm_year = 126;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(FirstRunStamp(t), "03 Dec 2026 09:05:07");
}

}  // namespace
}  // namespace qh::setup::test
