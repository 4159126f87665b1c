// What a file manager may pass as the selection, and the local path it names.
#include <gtest/gtest.h>

#include "shellext/selection_args.h"

namespace qh::shellext {
namespace {

TEST(SelectedPath, LocalPathsAndFileAddressesOnly) {
  struct Case {
    const char* arg;
    std::optional<std::string> path;
  } cases[] = {
      {"/home/ann/My Pictures", "/home/ann/My Pictures"},
      {"Music", "/home/ann/Music"},
      {"--register", "/home/ann/--register"},
      {"file:///home/ann/a%20b%22c", "/home/ann/a b\"c"},
      {"FILE://localhost/home/ann/x", "/home/ann/x"},
      {"file://otherhost/home/ann/x", std::nullopt},
      {"sftp://host/home/ann", std::nullopt},
      {"smb://host/share", std::nullopt},
      {"file:///home/ann/a%00b", std::nullopt},  // no NUL inside a path
      {"file:///home/ann/%zz", std::nullopt},
      {"a:b://c", "/home/ann/a:b://c"},  // a name, not an address
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(SelectedPath(c.arg, "/home/ann"), c.path);
  }
}

}  // namespace
}  // namespace qh::shellext
