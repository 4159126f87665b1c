// The parts of browser uploads that decide without a server: the protocol's
// header values, which names a file may take, and the numbered names.
#include <gtest/gtest.h>

#include "server/upload/tus_headers.h"
#include "server/upload/upload_place.h"

namespace qh {
namespace {

TEST(TusHeaders, CountsAreDecimalAndBounded) {
  EXPECT_EQ(ReadCount("0"), 0u);
  // Only plain decimal digits are read, up to the 64-bit maximum of 18446744073709551615. The
  // 19-digit nines fit, and the 20-digit ones overflow and are refused.
  EXPECT_EQ(ReadCount("209715200"), 209715200u);
  EXPECT_EQ(ReadCount("9999999999999999999"), 9999999999999999999u);
  for (const char* bad : {"", "-1", "+5", " 5", "5 ", "1e3", "0x10", "99999999999999999999"})
    EXPECT_FALSE(ReadCount(bad)) << bad;
}

TEST(TusHeaders, MetadataPairsAreDecodedAndFlagsSeen) {
  // "Grüße.jpg", "/photos/", and a flag without a value.
  const std::string metadata = "filename R3LDvMOfZS5qcGc=, folder L3Bob3Rvcy8=,replace";
  // `present` is set whenever the key is found, even when its value cannot be decoded.
  bool present = false;
  EXPECT_EQ(MetadataValue(metadata, "filename", present), "Grüße.jpg");
  EXPECT_TRUE(present);
  EXPECT_EQ(MetadataValue(metadata, "folder", present), "/photos/");
  // A pair may follow a comma with or without a space, and a key with no value gives an empty
  // string while still setting present.
  EXPECT_EQ(MetadataValue(metadata, "replace", present), "");
  EXPECT_TRUE(present);
  EXPECT_FALSE(MetadataValue(metadata, "file", present)) << "keys match whole";
  EXPECT_FALSE(present);
  // The key is present but its value is not valid base64, so no value comes back.
  EXPECT_FALSE(MetadataValue("filename not*base64", "filename", present));
  EXPECT_TRUE(present);
}

TEST(UploadNames, OnlyPlainVisibleUtf8NamesAreTaken) {
  for (const char* good : {"photo.jpg", "Grüße aus Köln.jpg", "a", "page.html", "x (2).txt"})
    EXPECT_TRUE(IsUploadName(good)) << good;
  const std::string too_long(256, 'a');
  // Refused: empty names, "." and "..", a leading dot, either slash, NUL or tab, invalid UTF-8,
  // and a 256-byte name.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string(".hidden"),
                                std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3),
                                std::string("tab\there"), std::string("\xff\xfe.jpg"),
                                std::string("photo.jpg.xix.jpg"), too_long})
    EXPECT_FALSE(IsUploadName(bad)) << bad;
}

TEST(UploadNames, NumberedNamesKeepTheExtension) {
  // Number 1 leaves the name as it is. Later numbers go before the last extension only, and a name
  // without an extension gets the number at its end.
  EXPECT_EQ(NumberedName("photo.jpg", 1), "photo.jpg");
  EXPECT_EQ(NumberedName("photo.jpg", 2), "photo (2).jpg");
  EXPECT_EQ(NumberedName("archive.tar.gz", 3), "archive.tar (3).gz");
  EXPECT_EQ(NumberedName("README", 2), "README (2)");
}

}  // namespace
}  // namespace qh
