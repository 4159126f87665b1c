/*
 * Tests the FTP control-channel helpers against literal inputs: a bounded line reader that strips
 * Telnet controls, the verb/argument split, the command table with its aliases, and parsing and
 * checking of PORT, EPRT and EPSV data addresses along with the passive replies.
 */
#include "server/ftp/command_line.h"

#include <gtest/gtest.h>

#include "server/ftp/command_table.h"
#include "server/ftp/data_address.h"

namespace qh::ftp {
namespace {

// One reader input and its expected outcome; line is compared only when the status is
// LineStatus::Line.
struct LineCase {
  std::string received;
  LineStatus status;
  std::string line;
};

TEST(FtpCommandLine, ReaderTakesBoundedLinesWithoutTelnetControls) {
  const LineCase cases[] = {
      {"USER ann\r\n", LineStatus::Line, "USER ann"},
      {"NOOP\n", LineStatus::Line, "NOOP"},
      {"RETR a", LineStatus::NeedMore, ""},
      // An interrupt and a data mark before ABOR, as clients send them.
      {"\xff\xf4\xff\xf2" "ABOR\r\n", LineStatus::Line, "ABOR"},
      // IAC IAC is one 0xFF byte of a name; WILL/DO carry an option byte.
      {"RETR a\xff\xff" "b\xff\xfb\x01\r\n", LineStatus::Line, "RETR a\xff" "b"},
      {std::string(20, 'x') + "\r\n", LineStatus::TooLong, ""},
      {std::string(16, 'x'), LineStatus::TooLong, ""},
      {std::string(14, 'x') + "\r\n", LineStatus::Line, std::string(14, 'x')},
  };
  for (const LineCase& c : cases) {
    // Each case gets a fresh reader with a 16-byte limit. Fourteen characters plus CRLF make 16
    // bytes and pass. Twenty plus CRLF exceed the limit. Sixteen bytes with no line end are
    // already TooLong, not NeedMore.
    CommandLineReader reader(16);
    reader.Feed(c.received.data(), c.received.size());
    std::string line;
    EXPECT_EQ(reader.Next(line), c.status) << c.received;
    if (c.status == LineStatus::Line) {
      EXPECT_EQ(line, c.line) << c.received;
    }
  }
}

TEST(FtpCommandLine, SplitsVerbAndArgumentKeepingSpacesOfTheArgument) {
  // The verb comes back upper-cased, and the argument is everything after the first space,
  // trailing space included.
  CommandLine c = ParseCommandLine("stor my file.txt ");
  EXPECT_EQ(c.verb, "STOR");
  EXPECT_EQ(c.argument, "my file.txt ");
  EXPECT_EQ(ParseCommandLine("pwd").argument, "");
  // The length form of the constructor keeps the embedded NUL, and a line holding one yields an
  // empty verb.
  EXPECT_EQ(ParseCommandLine(std::string("RETR a\0b", 8)).verb, "");
}

TEST(FtpCommandLine, AliasesFoldToTheVerbTheFilterChecks) {
  const std::pair<const char*, const char*> cases[] = {
      {"XCWD", "CWD"}, {"XCUP", "CDUP"}, {"XMKD", "MKD"}, {"XRMD", "RMD"}, {"XPWD", "PWD"}};
  // Each alias resolves to the entry of its base verb, so the filter sees one name per command.
  for (auto [alias, verb] : cases) {
    ASSERT_NE(FindCommand(alias), nullptr) << alias;
    EXPECT_EQ(FindCommand(alias)->name, verb);
  }
  EXPECT_EQ(FindCommand("SITE"), nullptr);
  // USER works before sign-in; RETR requires it.
  EXPECT_FALSE(FindCommand("USER")->needs_login);
  EXPECT_TRUE(FindCommand("RETR")->needs_login);
}

TEST(FtpDataAddress, PortAndEprtParseOnlyWellFormedAddresses) {
  auto port = ParsePortArgument("127,0,0,1,4,1");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->address().to_string(), "127.0.0.1");
  // The last two numbers form the port as high*256+low: 4*256+1 = 1025.
  EXPECT_EQ(port->port(), 1025);
  for (const char* bad : {"127,0,0,1,4", "127,0,0,1,4,256", "a,0,0,1,4,1", "127,0,0,1,4,1,", ""})
    EXPECT_FALSE(ParsePortArgument(bad)) << bad;
  auto eprt = ParseEprtArgument("|2|::1|5000|");
  ASSERT_TRUE(eprt);
  EXPECT_EQ(eprt->port(), 5000);
  for (const char* bad : {"|1|::1|5000|", "|2|127.0.0.1|5000|", "|1|127.0.0.1|70000|", "|x|1.2.3.4|1|",
                          "|1|127.0.0.1|5000"}) {
    // These are syntax errors, so unknown_family stays false: family 1 with an IPv6 address,
    // family 2 with IPv4, a port beyond 16 bits, a non-numeric family, a missing closing
    // delimiter.
    bool unknown_family = false;
    EXPECT_FALSE(ParseEprtArgument(bad, &unknown_family)) << bad;
    EXPECT_FALSE(unknown_family) << bad;
  }
  // Another network family is no syntax error: it is answered 522.
  for (const char* other : {"|3|1.2.3.4|1|", "|0|1.2.3.4|1|"}) {
    bool unknown_family = false;
    EXPECT_FALSE(ParseEprtArgument(other, &unknown_family)) << other;
    EXPECT_TRUE(unknown_family) << other;
  }
  // An empty argument yields 0, a number yields itself, and anything else yields an empty result.
  EXPECT_EQ(EpsvFamily(""), 0u);
  EXPECT_EQ(EpsvFamily("2"), 2u);
  EXPECT_FALSE(EpsvFamily("x"));
}

TEST(FtpDataAddress, ActiveConnectionsOnlyToThePeerAndNoLowPort) {
  const auto peer = asio::ip::make_address("192.168.1.5");
  const auto mapped = asio::ip::make_address("::ffff:192.168.1.5");
  using Endpoint = asio::ip::tcp::endpoint;
  // 1024 is the lowest port accepted; 1023 is refused, and so is any address other than the
  // peer's.
  EXPECT_TRUE(ActiveTargetAllowed(Endpoint(peer, 1024), peer));
  // A peer seen as an IPv4-mapped address still matches the plain IPv4 target.
  EXPECT_TRUE(ActiveTargetAllowed(Endpoint(peer, 40000), mapped));
  EXPECT_FALSE(ActiveTargetAllowed(Endpoint(peer, 1023), peer));
  EXPECT_FALSE(ActiveTargetAllowed(Endpoint(asio::ip::make_address("192.168.1.6"), 40000), peer));
  // A link-local peer arrives with its interface; EPRT cannot name one.
  const auto linked = asio::ip::make_address("fe80::5%1");
  // The peer's link-local scope is ignored, but the address itself must match.
  EXPECT_TRUE(ActiveTargetAllowed(Endpoint(asio::ip::make_address("fe80::5"), 40000), linked));
  EXPECT_FALSE(ActiveTargetAllowed(Endpoint(asio::ip::make_address("fe80::6"), 40000), linked));
  EXPECT_FALSE(ActiveTargetAllowed(Endpoint(asio::ip::make_address("::ffff:192.168.1.6"), 40000), peer));
  // A mapped address counts as family 1, a link-local IPv6 address as 2.
  EXPECT_EQ(FamilyNumber(mapped), 1u);
  EXPECT_EQ(FamilyNumber(linked), 2u);
  // PASV splits the port into two bytes: 50001 = 195*256 + 81.
  EXPECT_EQ(PassiveReply(asio::ip::make_address_v4("10.0.0.2"), 50001),
            "227 Entering Passive Mode (10,0,0,2,195,81).");
  EXPECT_EQ(ExtendedPassiveReply(50001), "229 Entering Extended Passive Mode (|||50001|)");
}

}  // namespace
}  // namespace qh::ftp
