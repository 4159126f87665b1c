/*
 * These tests fix how a raw request becomes fields and how its path becomes a file. Query lookup,
 * path decoding and cleaning, joining under a root, request-line and header reading, body framing,
 * mobile flags, site mapping and content types are each fed literal inputs and checked against
 * literal results. ReadRequestLine also resets the per-request state of the Request it fills, so
 * every test reads the request line before any header line.
 */
#include "server/http/request_reader.h"

#include <gtest/gtest.h>

#include "server/folders/document_path.h"
#include "server/http/content_types.h"
#include "server/http/url.h"
#include "server/request_mapping.h"

namespace qh {
namespace {

// A name matches a key that begins with it, in any letter case, so "dataload" also finds
// "dataload2" and "DataLoad". Form decoding turns '+' into a space and a valid escape into its
// byte, while a bad or cut-off escape stays as sent. A key with no '=' is found with an empty
// value.
TEST(QueryValue, MatchesByPrefixAndDecodesFormValues) {
  struct Case {
    const char* query;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"dataload=now&time=1", "dataload", true, "now"},
      {"dataload2=x", "dataload", true, "x"},
      {"a=1&DataLoad=now", "dataload", true, "now"},
      {"a=b+c%41%zz", "a", true, "b cA%zz"},  // not a code: kept as sent
      {"a", "a", true, ""},
      {"b=1", "a", false, ""},
      {"", "a", false, ""},
      {"a=%4", "a", true, "%4"},
  };
  for (const Case& c : cases) {
    // The value starts as "stale" so that each case proves the value is overwritten, set to ""
    // even when nothing is found.
    std::string value = "stale";
    EXPECT_EQ(QueryValue(c.query, c.name, value), c.found) << c.query;
    EXPECT_EQ(value, c.value) << c.query;
  }
}

// Path decoding, unlike form decoding, keeps '+' as it is. An escape that lacks one or both hex
// digits is copied literally.
TEST(UrlDecodePath, KeepsPlusAndATrailingPercent) {
  EXPECT_EQ(UrlDecodePath("/a%20b+c"), "/a b+c");
  EXPECT_EQ(UrlDecodePath("/x%4"), "/x%4");
  EXPECT_EQ(UrlDecodePath("/x%"), "/x%");
  // Escaped dots decode to "..", which is why a path is cleaned only after it is decoded.
  EXPECT_EQ(UrlDecodePath("%2e%2E"), "..");
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), 16);  // a letter counts its low four bits plus 9
}

// An upward part is dropped, never followed, so "/a/../../b.html" keeps "/a". Backslashes count as
// slashes, and doubled slashes and "." parts collapse.
TEST(CleanPath, DeletesUpwardAndDoubledParts) {
  EXPECT_EQ(CleanPath("/a/../../b.html"), "/a/b.html");
  EXPECT_EQ(CleanPath("/a\\b.html"), "/a/b.html");
  EXPECT_EQ(CleanPath("/x//y"), "/x/y");
  EXPECT_EQ(CleanPath("/x///./y"), "/x/y");
  // Even an odd run of dots leaves no ".." standing as a part of its own: it joins the name after
  // it.
  EXPECT_EQ(CleanPath("/....//x"), "/..x");
  // JoinInside decodes before cleaning. An inner upward part is dropped, but a path that ends in
  // an upward part gives "" and maps to nothing.
  EXPECT_EQ(JoinInside("/root", "/a/%2e%2e/x"), "/root/a/x");
  EXPECT_EQ(JoinInside("/root", "/a/%2e%2e"), "");
  // A root that already ends in '/' gets no second slash.
  EXPECT_EQ(JoinInside("/root/", "/a/b"), "/root/a/b");
  EXPECT_EQ(JoinInside("/root", "/.."), "");
}

// The method is upper-cased, and the path ends at the first '?'. Any later '?' stays in the query,
// and trailing spaces are trimmed from the version.
TEST(ReadRequest, RequestLineHeadersAndCredentials) {
  Request request;
  ReadRequestLine(request, "get /a%20b?x=1?y HTTP/1.1 ");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/a%20b");
  EXPECT_EQ(request.query, "x=1?y");
  EXPECT_EQ(request.version, "HTTP/1.1");
  // A line with no version gets "HTTP/1.0", runs of spaces are accepted, and a missing '?' leaves
  // an empty query.
  ReadRequestLine(request, "HEAD   /");
  EXPECT_EQ(request.version, "HTTP/1.0");
  EXPECT_EQ(request.query, "");

  // Header names match in any letter case and values are trimmed. Basic credentials split at their
  // first colon, so the password may itself hold a colon.
  ReadHeaderLine(request, "AUTHORIZATION:   Basic YW5uOnNlOmNyZXQ=  ");
  EXPECT_EQ(request.user_name, "ann");
  EXPECT_EQ(request.password, "se:cret");
  // Credentials with no colon go wholly to the password and leave the user name empty.
  ReadHeaderLine(request, "Authorization: Basic bm9jb2xvbg==");
  EXPECT_EQ(request.user_name, "");
  EXPECT_EQ(request.password, "nocolon");
  ReadHeaderLine(request, "content-length: 12");
  EXPECT_EQ(request.content_length, 12u);
  EXPECT_EQ(request.framing, BodyFraming::kLength);
  ReadHeaderLine(request, "Host:   localhost");
  EXPECT_EQ(request.host, "localhost");
  // Four header lines were read since the last request line, so the count is 4.
  EXPECT_EQ(request.header_line_count, 4u);
}

// The next request on a connection starts empty but keeps what belongs to
// the connection: the peer, and whether it came over TLS.
TEST(ReadRequest, ANewRequestLineKeepsThePeerAndTheTransport) {
  Request request;
  request.peer_address = "192.0.2.7";
  request.secure = true;
  ReadRequestLine(request, "POST /a HTTP/1.1");
  ReadHeaderLine(request, "Origin: https://h");
  ReadHeaderLine(request, "Content-Length: 3");
  request.body = "abc";
  // Starting a new request clears origin, body, length, framing and the header count, but leaves
  // peer_address and secure as the connection set them.
  ReadRequestLine(request, "GET /b HTTP/1.1");
  EXPECT_EQ(request.peer_address, "192.0.2.7");
  EXPECT_TRUE(request.secure);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.origin, "");
  EXPECT_EQ(request.body, "");
  EXPECT_EQ(request.content_length, 0u);
  EXPECT_EQ(request.framing, BodyFraming::kNone);
  EXPECT_EQ(request.header_line_count, 0u);
}

// The version is echoed in every status line: only the two we speak are taken.
TEST(ReadRequest, OnlyHttp10And11AreVersions) {
  for (const char* line : {"GET / HTTP/2.0", "GET / HTTP/1.1<script>", "GET / FOO", "GET / HTTP/1.1 x"}) {
    Request request;
    ReadRequestLine(request, line);
    // An unknown or malformed version sets bad_version. A fourth word after a valid version need
    // not set it, but the stored version must still be one of the two spoken ones.
    EXPECT_TRUE(request.bad_version || std::string(line).ends_with(" x")) << line;
    EXPECT_TRUE(request.version == "HTTP/1.0" || request.version == "HTTP/1.1") << line;
  }
}

// A repeated Content-Length is accepted only when the values are equal. Non-digits, a sign or an
// overflowing number make it bad. "chunked" matches in any case once trimmed, and any length
// beside chunks, a repeated Transfer-Encoding or another coding in the list gives kBadTransfer.
TEST(ReadRequest, BodyFramingFromTheHeaders) {
  struct Case {
    std::vector<const char*> lines;
    BodyFraming framing;
  } cases[] = {
      {{}, BodyFraming::kNone},
      {{"Content-Length: 12"}, BodyFraming::kLength},
      {{"Content-Length: 12", "content-length: 12"}, BodyFraming::kLength},
      {{"Content-Length: 12", "Content-Length: 13"}, BodyFraming::kBadLength},
      {{"Content-Length: zz"}, BodyFraming::kBadLength},
      {{"Content-Length: -1"}, BodyFraming::kBadLength},
      {{"Content-Length: +5"}, BodyFraming::kBadLength},
      {{"Content-Length: 99999999999999999999999"}, BodyFraming::kBadLength},
      {{"Transfer-Encoding: chunked"}, BodyFraming::kChunked},
      {{"Transfer-Encoding:  CHUNKED "}, BodyFraming::kChunked},
      // A length beside chunks, in either order, is how requests are smuggled.
      {{"Content-Length: 5", "Transfer-Encoding: chunked"}, BodyFraming::kBadTransfer},
      {{"Transfer-Encoding: chunked", "Content-Length: 5"}, BodyFraming::kBadTransfer},
      {{"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"}, BodyFraming::kBadTransfer},
      {{"Transfer-Encoding: gzip, chunked"}, BodyFraming::kBadTransfer},
      {{"Transfer-Encoding: chunked, gzip"}, BodyFraming::kBadTransfer},
  };
  for (const Case& c : cases) {
    Request request;
    // The request line comes first because it resets the framing that the headers then set.
    ReadRequestLine(request, "POST /x HTTP/1.1");
    for (const char* line : c.lines) ReadHeaderLine(request, line);
    EXPECT_EQ(request.framing, c.framing) << (c.lines.empty() ? "" : c.lines.back());
  }
}

// Accept naming the WAP type sets wml. An xhtml+xml Accept alone does not set xhtml_mobile, but it
// does beside the WAP type, and a user agent holding "UP.Browser" sets it too.
TEST(RequestContext, MobileFlagsFromAcceptAndAgent) {
  struct Case {
    const char* accept;
    const char* agent;
    bool wml, xhtml_mobile;
  } cases[] = {
      {"text/vnd.wap.wml", "", true, false},
      {"text/html,application/xhtml+xml,application/xml;q=0.9", "", false, false},
      {"text/vnd.wap.wml, application/xhtml+xml", "", true, true},
      {"", "Phone UP.Browser/6.2", false, true},
  };
  for (const Case& c : cases) {
    Request http;
    http.accept = c.accept;
    http.user_agent = c.agent;
    RequestContext request(http);
    EXPECT_EQ(request.wml, c.wml) << c.accept << c.agent;
    EXPECT_EQ(request.xhtml_mobile, c.xhtml_mobile) << c.accept << c.agent;
  }
}

// SiteDocument decodes the already cleaned path once more, adds the index name to a path ending in
// '/', and drops encoded upward parts. A trailing upward part gives an empty file, and the folder
// stays the root in every case.
TEST(SiteDocument, DecodesTwiceButNeverLeavesTheRoot) {
  const struct {
    const char* cleaned;  // the path once decoded and cleaned
    const char* file;
  } cases[] = {
      {"/photos/", "/srv/www/photos/index.html"},
      {"/a%20b", "/srv/www/a b"},
      {"/%2e%2e/etc/passwd", "/srv/www/etc/passwd"},
      {"/x/%2e%2e", ""},
  };
  for (const auto& c : cases) {
    const MappedDocument document = SiteDocument("/srv/www", c.cleaned, "index.html");
    EXPECT_EQ(document.file, c.file) << c.cleaned;
    EXPECT_EQ(document.folder, "/srv/www") << c.cleaned;
  }
  // One decode and clean of "%2520" leaves "%20", so the space seen in the second case comes from
  // SiteDocument's own decode.
  EXPECT_EQ(CleanPath(UrlDecodePath("/a%2520b")), "/a%20b");
}

// Extensions match in any letter case, and the first table row that fits wins.
TEST(ContentTypes, FirstMatchingRowWins) {
  EXPECT_STREQ(ContentTypeFor("/x/page.HTT"), "text/html");
  EXPECT_STREQ(ContentTypeFor("data.g"), "application/x-gzip");
  EXPECT_STREQ(ContentTypeFor("data.x"), "application/excel");
  EXPECT_STREQ(ContentTypeFor("a.snd"), "audio/basic");
  EXPECT_STREQ(ContentTypeFor("a.h"), "text/plain");
  // The web's own types come after the table's rows and change none of them.
  EXPECT_STREQ(ContentTypeFor("report.CSS"), "text/css");
  EXPECT_STREQ(ContentTypeFor("a.png"), "image/png");
  EXPECT_STREQ(ContentTypeFor("a.m4a"), "audio/mp4");
  EXPECT_STREQ(ContentTypeFor("a.mpg"), "video/mpeg");
  // The dot in a folder name is not an extension, so a file without one gets the binary type.
  EXPECT_STREQ(ContentTypeFor("dir.d/noext"), "application/binary");
}

}  // namespace
}  // namespace qh
