// The request as every page sees it, and the answer a page leaves behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qh {

// What the connection does after a GET or HEAD handler returns.
enum THttpGetFlag {
  hgSendDoc,         // answer with the file Document
  hgSendStream,      // answer with the document stream (status line, headers and body)
  hgWillSendMySelf,  // the handler has answered
  hg404,
  hgAcceptData,      // a POST body is expected
  hg401,
  hg403,
  hg401login,        // 401 with the document stream (the log-in page) as body
};

// An open file that closes itself.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset();

 private:
  int fd_ = -1;
};

// What goes back to the client: the bytes of head (status line, header lines
// and, for pages, the body), then, for a file answer, file_size bytes of file.
struct Answer {
  std::string head;
  FileHandle file;
  std::uint64_t file_size = 0;
  bool ready = false;  // set when the answer is complete and must be sent
};

// One client connection's current request (THttpConnection).
struct THttpConnection {
  std::string peer_address;  // dotted client address

  std::string method;                 // first word of the request line, upper-cased
  std::string version = "HTTP/1.0";  // begins every status line sent
  std::string Path;                   // decoded and cleaned, without the query
  std::string Params;                 // the query, undecoded
  std::vector<std::string> header_lines;

  std::string request_content_type;
  long long request_content_length = 0;
  std::string accept, referer, accept_language, accept_encoding, user_agent, host, connection,
      expect;
  std::string UserName, Password;  // Basic credentials
  bool wml = false;                // the client accepts WML
  bool xhtml_mobile = false;       // the client is a mobile XHTML browser

  std::string DocDir;      // folder of the document
  std::string DefaultDoc;  // document for a path that ends in '/'
  std::string Document;    // full file name to answer with
  bool ForceDownload = false;
  bool has_404_page = false;  // the dispatcher's not-found page answers, not the built-in one

  std::string posted;  // the POST body

  // Set by the access check for the pages that follow it.
  std::string user_record;    // the signed-in user's record; empty for a visitor
  std::string folder_record;  // the virtual folder the first path segment resolved to
  int folder_kind = 0;        // 0 plain, 1 album, 2 music, 3 other folder type, 5 plug-in

  std::string stream;  // the document stream of pages that leave hgSendStream or hg401login
  Answer answer;

  // Clears every request field for a new request line.
  void ClearRequest();
};

}  // namespace qh
