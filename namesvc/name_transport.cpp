/*
 * Puts a small HTTP front on asio. NameTransport accepts connections, and each is served by a
 * Connection kept alive by the shared_ptr copies its pending handlers hold. A Connection arms a
 * deadline, reads up to the blank line ending the head, parses it with ParseRequestHead, asks the
 * transport's handler for an answer, writes it once and closes. The streambuf's maximum size
 * bounds the head, so an oversized head ends the read with not_found and is answered 431. Accept
 * counts connections up and the Connection destructor counts them down, which caps how many are
 * open at once.
 */
#include "namesvc/name_transport.h"

#include <memory>

namespace qh::namesvc {

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 431:
      return "Request Header Fields Too Large";
    default:
      // Any other status, such as 500, gets this reason phrase.
      return "Internal Server Error";
  }
}

std::string AnswerBytes(const NameAnswer& answer, bool with_body) {
  // Content-Length is the body's size even when the body is left out, so a HEAD reports what a GET
  // would send.
  std::string bytes = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                      std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
  if (with_body) bytes += answer.body;
  return bytes;
}

std::string PeerText(const asio::ip::tcp::socket& socket) {
  asio::error_code error;
  asio::ip::address address = socket.remote_endpoint(error).address();
  // A socket without a remote endpoint gives an empty peer.
  if (error) return {};
  // A dual-stack listener reports IPv4 callers as ::ffff:a.b.c.d; converting them gives the dotted
  // form that is stored and echoed.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  return address.to_string();
}

// Cuts the next line (without its CR LF or LF) off the head; false when none is left.
bool NextLine(std::string_view& head, std::string_view& line) {
  if (head.empty()) return false;
  size_t end = head.find('\n');
  line = head.substr(0, end);
  head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  // A line ending in a bare LF is accepted as well.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

// "http://host:port/path" as a target names the same resource as "/path".
std::string_view OriginForm(std::string_view target) {
  size_t scheme = target.find("://");
  // A target without "://", such as "*", is returned unchanged.
  if (target.empty() || target[0] == '/' || scheme == std::string_view::npos) return target;
  size_t path = target.find('/', scheme + 3);
  return path == std::string_view::npos ? std::string_view("/") : target.substr(path);
}

bool ParseRequestLine(std::string_view line, NameRequest& request) {
  size_t first = line.find(' ');
  // If no space is found, npos + 1 wraps to 0; the check below then fails because second is npos
  // too.
  size_t second = line.find(' ', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return false;
  std::string_view version = line.substr(second + 1);
  // Exactly three space-separated parts; a third space fails.
  if (version.substr(0, 5) != "HTTP/" || line.find(' ', second + 1) != std::string_view::npos)
    return false;
  request.method = std::string(line.substr(0, first));
  std::string_view target = OriginForm(line.substr(first + 1, second - first - 1));
  size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  request.query =
      question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
  // "GET ?a=1 HTTP/1.1" fails here because its path is empty.
  return !request.method.empty() && !request.path.empty();
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(NameTransport& transport, asio::ip::tcp::socket socket)
      : transport_(transport),
        socket_(std::move(socket)),
        head_(transport.limits().max_header_bytes),
        deadline_(socket_.get_executor()) {}
  // Pairs with the increment in Accept, on every path that ends a connection.
  ~Connection() { --transport_.connections(); }

  void Start() {
    deadline_.expires_after(transport_.limits().head_deadline);
    deadline_.async_wait([self = shared_from_this()](const asio::error_code& error) {
      // Closing the socket makes the pending read finish with an error, and HeadRead then returns
      // without an answer.
      if (!error) self->socket_.close();  // too slow: the read below ends with an error
    });
    asio::async_read_until(socket_, head_, "\r\n\r\n",
                           [self = shared_from_this()](const asio::error_code& error, size_t) {
                             self->HeadRead(error);
                           });
  }

 private:
  void HeadRead(const asio::error_code& error) {
    // Keeps the timer from closing the socket during the write; a cancelled wait reports an error,
    // so its handler does nothing.
    deadline_.cancel();
    if (error == asio::error::not_found) return Send({431, "request head too large"}, true);
    if (error) return;
    // The buffer may hold bytes after the blank line; parsing stops at the first empty line, so
    // they are ignored.
    std::string_view head(static_cast<const char*>(head_.data().data()), head_.size());
    NameRequest request;
    if (!ParseRequestHead(head, transport_.limits(), request))
      return Send({400, "malformed request"}, true);
    request.peer = PeerText(socket_);
    // Runs the handler on this io thread, which a port probe may block.
    Send(transport_.Answer(request), request.method != "HEAD");
  }

  void Send(const NameAnswer& answer, bool with_body) {
    // Kept in a member because asio::buffer does not own the bytes, which must live until the
    // write completes.
    answer_ = AnswerBytes(answer, with_body);
    asio::async_write(socket_, asio::buffer(answer_),
                      [self = shared_from_this()](const asio::error_code&, size_t) {
                        asio::error_code ignored;
                        self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                        // After this handler returns, the last shared_ptr is gone and the
                        // Connection is destroyed.
                        self->socket_.close(ignored);
                      });
  }

  NameTransport& transport_;
  asio::ip::tcp::socket socket_;
  asio::streambuf head_;  // bounded: a longer head ends the read with not_found
  asio::steady_timer deadline_;
  std::string answer_;
};

}  // namespace

bool ParseRequestHead(std::string_view head, const TransportLimits& limits, NameRequest& request) {
  std::string_view line;
  if (!NextLine(head, line) || line.size() > limits.max_line || !ParseRequestLine(line, request))
    return false;
  size_t header_lines = 0;
  // A head that ends without an empty line is accepted too.
  while (NextLine(head, line) && !line.empty()) {
    if (line.size() > limits.max_line || ++header_lines > limits.max_header_lines) return false;
    // A header line needs a colon; nothing else about it is checked.
    if (line.find(':') == std::string_view::npos) return false;
  }
  return true;
}

NameTransport::NameTransport(RequestHandler handler, TransportLimits limits)
    : handler_(std::move(handler)), limits_(limits), work_(io_.get_executor()), acceptor_(io_) {}

NameTransport::~NameTransport() {
  Stop();
}

bool NameTransport::Listen(const std::string& address, const std::string& port) {
  asio::error_code error;
  asio::ip::tcp::resolver resolver(io_);
  auto endpoints = resolver.resolve(address, port, asio::ip::tcp::resolver::passive, error);
  if (error || endpoints.empty()) return false;
  asio::ip::tcp::endpoint endpoint = *endpoints.begin();
  acceptor_.open(endpoint.protocol(), error);
  // reuse_address lets a restarted service bind while old connections are still in TIME_WAIT.
  if (!error) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    acceptor_.close(error);
    return false;
  }
  // The bound port, which differs from the one asked for when port "0" was given.
  port_ = acceptor_.local_endpoint().port();
  Accept();
  return true;
}

void NameTransport::Accept() {
  // Each connection runs on a strand of its own, so its deadline and its reads
  // never run at once on the service's threads.
  acceptor_.async_accept(asio::make_strand(io_),
                         [this](const asio::error_code& error, asio::ip::tcp::socket socket) {
                           // Once Stop has closed the acceptor, no new accept is started.
                           if (error == asio::error::operation_aborted || !acceptor_.is_open())
                             return;
                           // Over the limit, the accepted socket is closed by its destructor when
                           // this handler returns; accepting goes on.
                           if (!error && connections_ < limits_.max_connections) {
                             ++connections_;
                             std::make_shared<Connection>(*this, std::move(socket))->Start();
                           }
                           Accept();
                         });
}

void NameTransport::Start(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

void NameTransport::Stop() {
  asio::post(io_, [this] {
    asio::error_code ignored;
    acceptor_.close(ignored);
  });
  work_.reset();
  // run() returns on every thread even with connections pending; a second Stop, as from the
  // destructor, finds threads_ empty.
  io_.stop();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
}

}  // namespace qh::namesvc
