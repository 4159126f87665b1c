/*
 * Tests that the addresses sent to the name service are built from MonitorValues in a fixed field
 * order, with each value percent-encoded. It also tests which values must be present.
 */
#include "server/monitor/monitor_values.h"

#include <gtest/gtest.h>

namespace qh {
namespace {

MonitorValues Anna() {
  return {"anna",           "home", "2026121220123", "80", "http://names.example/go/redir.cgi?",
          "OSUnknownVER3.0"};
}

TEST(MonitorValues, UpdateAddressKeepsTheFieldOrder) {
  // The host name fills li, host and head, and the region fills both region and domain.
  EXPECT_EQ(UpdateAddress(Anna()),
            "http://names.example/go/redir.cgi?submit=B1&update=1&li=anna&host=anna"
            "&pw=2026121220123&url=auto&port=80&mail=na&version=OSUnknownVER3.0&head=anna"
            "&region=home&domain=home");
  EXPECT_EQ(OfflineAddress(Anna()),
            "http://names.example/go/redir.cgi?update=1&host=anna&pw=2026121220123"
            "&url=offline&domain=home");
}

TEST(MonitorValues, ValuesCannotAddOrEndFields) {
  MonitorValues v = Anna();
  v.host_name = "my pc&pw=x#";
  v.region = "home+1";
  // Space, &, =, # and + are percent-encoded, so a value cannot add a field, end the query early
  // or read as a space.
  EXPECT_EQ(UpdateAddress(v),
            "http://names.example/go/redir.cgi?submit=B1&update=1&li=my%20pc%26pw%3Dx%23"
            "&host=my%20pc%26pw%3Dx%23&pw=2026121220123&url=auto&port=80&mail=na"
            "&version=OSUnknownVER3.0&head=my%20pc%26pw%3Dx%23&region=home%2B1&domain=home%2B1");
}

TEST(MonitorValues, ConfiguredOnlyWithEveryValue) {
  EXPECT_TRUE(IsConfigured(Anna()));
  for (std::string MonitorValues::*field :
       {&MonitorValues::host_name, &MonitorValues::region, &MonitorValues::identifier,
        &MonitorValues::port, &MonitorValues::base_address}) {
    MonitorValues v = Anna();
    v.*field = "";
    EXPECT_FALSE(IsConfigured(v));
  }
  MonitorValues no_scheme = Anna();
  no_scheme.base_address = "go/redir.cgi?";
  // A base address without a scheme counts as not configured, while an empty version text is still
  // allowed.
  EXPECT_FALSE(IsConfigured(no_scheme));
  MonitorValues no_version = Anna();
  no_version.version_text.clear();
  EXPECT_TRUE(IsConfigured(no_version));
}

}  // namespace
}  // namespace qh
