// The HTTP request reader, driven whole: the input is what a client sends on
// one connection (any number of requests, pipelined, with bodies or not). A
// real HttpSession reads it from one end of a socket pair and answers through
// a handler that answers some requests at once and others later, as work done
// on another thread would. Checked:
//  - what reaches the handler is framed: a version we speak, no NUL in the
//    path, no header line that breaks the field syntax, one Host line in an
//    HTTP/1.1 request, a post's body exactly as long as its Content-Length
//    (or, when chunked, as its chunks decoded);
//  - what goes back is a sequence of whole answers, each beginning with
//    "HTTP/1.0 " or "HTTP/1.1 " and a three-digit status, so no client text
//    ever reaches a status line; the answers are as many as the requests
//    answered, in order, each perhaps after one interim "100 Continue".
#include <asio.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "server/http/handler.h"
#include "server/http/listener.h"
#include "server/http/session.h"

namespace {

class CheckingHandler : public qh::HttpHandler {
 public:
  explicit CheckingHandler(asio::io_context& io) : io_(io) {}

  void Admit(const qh::Request& request, Decided decided) override {
    Check(request);
    admitted_heads_.push_back(request.IsHead());
    qh::Admission admission;
    admission.body_limit = 4096;
    // Some posts are refused before their body is read, as an access rule would.
    if (request.IsPost() && request.path.find("deny") != std::string::npos)
      admission.refusal = qh::Reply::Refuse(qh::Reply::Refusal::kForbidden, request.path);
    decided(std::move(admission));
  }

  void Answer(const qh::Request& request, Answered answered) override {
    Check(request);
    if (request.IsPost() && request.body.size() != request.content_length) std::abort();
    // The page echoes client text in its body, where it belongs.
    qh::Reply reply = qh::Reply::Page(request.method + " " + request.path + " " + request.body);
    if (request.path.size() % 2) {
      asio::post(io_, [answered = std::move(answered), reply = std::move(reply)]() mutable {
        answered(std::move(reply));
      });
    } else {
      answered(std::move(reply));
    }
  }

  // For every request admitted, in order: whether it was a HEAD.
  const std::vector<bool>& admitted_heads() const { return admitted_heads_; }

 private:
  static void Check(const qh::Request& request) {
    if (request.bad_version) std::abort();
    if (request.version != "HTTP/1.0" && request.version != "HTTP/1.1") std::abort();
    if (request.path.find('\0') != std::string::npos) std::abort();
    if (request.path.find("%00") != std::string::npos) std::abort();
    if (request.bad_field) std::abort();
    if (request.IsHttp11() && request.host_lines != 1) std::abort();
  }

  asio::io_context& io_;
  std::vector<bool> admitted_heads_;
};

// The length of the whole answer at the start of bytes, or 0 when it is not
// one: a status line of a version we speak and a status of three digits, a
// header end, and as many body bytes as Content-Length says (none for the
// answer to a HEAD request).
size_t AnswerLength(std::string_view bytes, bool head, int& status) {
  if (bytes.size() < 13) return 0;
  if (bytes.substr(0, 9) != "HTTP/1.0 " && bytes.substr(0, 9) != "HTTP/1.1 ") return 0;
  status = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return 0;
    status = status * 10 + (bytes[i] - '0');
  }
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return 0;
  const std::string_view head_lines = bytes.substr(0, end + 2);
  const size_t at = head_lines.find("\r\nContent-Length: ");
  size_t length = 0;
  if (at != std::string_view::npos && !head) {
    for (size_t i = at + 18; i < head_lines.size() && head_lines[i] >= '0' && head_lines[i] <= '9'; ++i)
      length = length * 10 + static_cast<size_t>(head_lines[i] - '0');
  }
  return end + 4 + length;
}

// The answers the session itself gives to what it cannot read.
bool IsReaderRefusal(int status) { return status == 400 || status == 411 || status == 413; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  asio::io_context io;
  CheckingHandler handler(io);
  qh::HttpLimits limits;
  limits.max_line = 1024;
  limits.max_header_bytes = 4096;
  limits.max_header_lines = 20;
  limits.max_body = 8192;
  qh::HttpListener listener(io, handler, limits);
  {
    // The session speaks to a stream socket; one end of a local pair is one.
    asio::ip::tcp::socket server_end(io);
    server_end.assign(asio::ip::tcp::v4(), ends[0]);
    std::make_shared<qh::HttpSession>(std::move(server_end), &listener)->Start("127.0.0.1");
  }
  const int client = ends[1];
  std::thread writer([client, data, size] {
    for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;  // the server has closed
      sent += static_cast<size_t>(n);
    }
    ::shutdown(client, SHUT_WR);
  });
  std::string received;
  std::thread reader([client, &received] {
    char buffer[16384];
    for (ssize_t n; (n = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
      received.append(buffer, static_cast<size_t>(n));
  });
  io.run();
  writer.join();
  reader.join();
  ::close(client);

  // One whole, well-formed answer per admitted request, in order; then at
  // most one refusal of the reader, which ends the connection: bytes after a
  // request that could not be read are never taken for another request.
  std::string_view rest = received;
  const std::vector<bool>& heads = handler.admitted_heads();
  constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  for (size_t k = 0; !rest.empty(); ++k) {
    // The leave to send a body comes before its request's answer, for an admitted request only.
    if (rest.substr(0, kContinue.size()) == kContinue) {
      if (k >= heads.size()) std::abort();
      rest.remove_prefix(kContinue.size());
      if (rest.empty()) break;
    }
    int status = 0;
    size_t length = 0;
    if (k < heads.size()) {
      length = AnswerLength(rest, heads[k], status);
    } else {
      // The reader's own refusal: its request may have been a HEAD.
      length = AnswerLength(rest, false, status);
      if (length != rest.size()) length = AnswerLength(rest, true, status);
      if (length != rest.size() || !IsReaderRefusal(status)) std::abort();
    }
    if (length == 0 || length > rest.size()) std::abort();
    if (IsReaderRefusal(status) && length != rest.size()) std::abort();
    rest.remove_prefix(length);
  }
  return 0;
}
