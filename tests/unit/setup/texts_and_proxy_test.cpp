// Language texts of the dialog, the error report's address and the proxy.
#include <gtest/gtest.h>

#include "setup/core/dialog_text.h"
#include "setup/core/proxy_settings.h"
#include "setup_fixture.h"

namespace qh::setup::test {
namespace {

class TextsTest : public SetupFolderTest {};

// Per these writes, LanguageNames lists only visible regular files in name order, so the folder
// and .hidden are left out and english comes first.
TEST_F(TextsTest, LanguageFilesAndMissingKeys) {
  Write("prog/lang/swedish", "{name=en_next}{text=Nästa}\r\n");
  Write("prog/lang/english", "{name=en_next}{text=Next}\r\n{name=en_back}{text=}\r\n");
  Write("prog/lang/.hidden", "");
  std::filesystem::create_directories(Path("prog/lang/folder"));
  EXPECT_EQ(LanguageNames(folder_), (std::vector<std::string>{"english", "swedish"}));

  RecordTable table;
  ASSERT_TRUE(LoadLanguageFile(folder_, "swedish", table));
  EXPECT_EQ(Caption(table, "en_next"), "Nästa");
  // A missing key shows as "**" plus the key for Caption but as "" for QuietText.
  EXPECT_EQ(Caption(table, "en_select"), "**en_select");
  EXPECT_EQ(QuietText(table, "en_net2"), "");
  ASSERT_TRUE(LoadLanguageFile(folder_, "english", table));
  EXPECT_EQ(Caption(table, "en_back"), "") << "a key with empty text is not missing";
  Write("secret", "{name=en_next}{text=leaked}");
  // A name that climbs out of the lang folder is refused, and the table is left empty rather than
  // holding the last language.
  EXPECT_FALSE(LoadLanguageFile(folder_, "../../secret", table));
  EXPECT_TRUE(table.empty());
}

TEST_F(TextsTest, ErrorReportAddressOnlyWhenConfiguredAndEncoded) {
  // Without an errorreport field no address is built; with one, the mail, subject, query and
  // helper are percent-encoded into the form address.
  EXPECT_EQ(ErrorReportAddress("{id=1}", "CONF : [pget]x", "OSUnknownVER1"), "");
  EXPECT_EQ(ErrorReportAddress("{id=1}{errorreport=http://vendor.test/}{supportmail=help@vendor.test}",
                               "SEL2 :a&b=c", "OSUnknownVER1PRX"),
            "http://vendor.test/help/nms.formmail.pl?recipient=help%40vendor.test"
            "&redirect=%2Fhelp%2Fquality2.html&realname=installer&subject=Installer%20Error"
            "&query=SEL2%20%3Aa%26b%3Dc&helper=OSUnknownVER1PRX");
  EXPECT_EQ(ErrorReportText("x"),
            "An Unhandled Error occurred during installation: x. Click OK to allow this error to "
            "be reported to the Quality Program team.");
}

// From a list of word=address pairs joined by ';', the pair matching the word is chosen; an
// unnamed word or a single address gives the whole text, and disabled gives "".
TEST(ProxyTextTest, ProtocolListsAndSingleAddresses) {
  const std::string list = "http=proxy.home:3128;https=secure.home:443;ftp=ftp.home:21";
  const struct {
    bool enabled;
    std::string text, word, proxy;
  } cases[] = {
      {true, list, "http", "proxy.home:3128"},
      {true, list, "https", "secure.home:443"},
      {true, list, "ftp", "ftp.home:21"},
      {true, list, "socks", list},  // a word the text does not name: the whole text
      {true, "proxy.home:3128", "http", "proxy.home:3128"},
      {true, "proxy.home:3128", "gopher", "proxy.home:3128"},
      {true, "HTTP=a:1", "http", "HTTP=a:1"},  // the word is compared with case
      {false, list, "http", ""},
      {false, "proxy.home:3128", "ftp", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProxyForProtocol(c.enabled, c.text, c.word), c.proxy) << c.text << " " << c.word;
}

// The environment is read with the lower-case http_proxy and the upper-case HTTPS_PROXY;
// SetGenericProxy is static, and its choice shows in an instance made before the call, while ""
// brings back the environment values.
TEST_F(TextsTest, ProxyFromTheChosenSettingElseTheEnvironment) {
  ::setenv("http_proxy", "http://env.home:8080", 1);
  ::unsetenv("HTTP_PROXY");
  ::setenv("HTTPS_PROXY", "http://envs.home:8443", 1);
  DetectProxy proxy;
  EXPECT_EQ(proxy.HTTPProxy(), "http://env.home:8080");
  EXPECT_EQ(proxy.HTTPSProxy(), "http://envs.home:8443");
  ASSERT_TRUE(DetectProxy::SetGenericProxy("http=chosen.home:3128;ftp=f.home:21"));
  EXPECT_EQ(proxy.HTTPProxy(), "chosen.home:3128");
  EXPECT_EQ(proxy.FTPProxy(), "f.home:21");
  ASSERT_TRUE(DetectProxy::SetGenericProxy(""));
  EXPECT_EQ(proxy.HTTPProxy(), "http://env.home:8080");
  ::unsetenv("http_proxy");
  ::unsetenv("HTTPS_PROXY");
}

}  // namespace
}  // namespace qh::setup::test
