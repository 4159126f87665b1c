#include "server/http/session.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "server/http/https_location.h"
#include "server/http/request_reader.h"

namespace qh {

namespace {

// Files go through TLS in pieces of one TLS record each.
constexpr std::size_t kTlsChunk = 16384;
// The room for TLS bytes from the socket: a request's head comes in a small
// record; a body's take a whole record (16 KiB and its framing) per read.
constexpr std::size_t kTlsHeadInput = 4096;
constexpr std::size_t kTlsBodyInput = 16384 + 512;

// The interim answer to a client that waits before sending its body.
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// The room one read may fill: a request's head is small; a body's pieces are
// larger so that an upload takes fewer system calls.
constexpr std::size_t kHeadReadRoom = 4096;
constexpr std::size_t kBodyReadRoom = 16384;
// Room kept between requests; what a large head or body needed beyond it goes back.
constexpr std::size_t kKeptReadRoom = 16384;

}  // namespace

HttpSession::HttpSession(asio::ip::tcp::socket socket, HttpListener* listener, TlsContext tls)
    : socket_(std::move(socket)),
      tls_context_(std::move(tls)),
      listener_(listener),
      limits_(listener->limits()) {
  if (tls_context_) tls_.emplace(tls_context_->native_handle(), socket_.native_handle());
}

HttpSession::~HttpSession() {
  if (listener_) listener_->Forget(this);
}

void HttpSession::Start(std::string peer_address) {
  request_.peer_address = std::move(peer_address);
  request_.secure = tls_.has_value();
  asio::error_code ec;
  if (!socket_.native_non_blocking()) socket_.native_non_blocking(true, ec);  // accept4 made it so
  last_activity_ = request_started_ = Clock::now();
  if (!tls_) {
    Read();
    return;
  }
  // TLS sends a head and its body as separate records: without this the
  // second waits for the client's delayed acknowledgement of the first.
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  // The handshake counts as part of the first request's headers: it has
  // their deadline, and a client that never finishes it is dropped.
  state_ = State::Handshake;
  if (!tls_->Usable()) {
    Close();
    return;
  }
  Handshake();
}

void HttpSession::Handshake() {
  if (state_ != State::Handshake) return;
  const TlsStream::Result result = tls_->Handshake();
  if (result.step == TlsStream::Step::kDone) {
    Handshaken();
    return;
  }
  AwaitTls(result.step, &HttpSession::Handshake);
}

// What OpenSSL reads is read from the socket by the event loop, as a plain
// connection's bytes are: the loop learns from a short read that the socket
// is drained and waits for readiness without trying again. A write waits for
// readiness only; the step itself is repeated afterwards.
void HttpSession::AwaitTls(TlsStream::Step step, void (HttpSession::*resume)()) {
  auto go_on = [self = shared_from_this(), resume](const asio::error_code& ec, std::size_t n) {
    if (self->state_ == State::Closed) return;
    if (ec) {
      self->Close();
      return;
    }
    self->tls_->Received(n);
    ((*self).*resume)();
  };
  if (step == TlsStream::Step::kWantRead) {
    std::size_t size = 0;
    char* room = tls_->InputRoom(state_ == State::Body ? kTlsBodyInput : kTlsHeadInput, &size);
    socket_.async_read_some(asio::buffer(room, size), std::move(go_on));
    return;
  }
  if (step == TlsStream::Step::kWantWrite) {
    socket_.async_wait(asio::socket_base::wait_write,
                       [go_on = std::move(go_on)](const asio::error_code& ec) { go_on(ec, 0); });
    return;
  }
  Close();
}

void HttpSession::Handshaken() {
  state_ = State::RequestLine;
  last_activity_ = Clock::now();
  // A client's first request often comes with the end of its handshake.
  Read(true);
}

void HttpSession::Close() {
  state_ = State::Closed;
  asio::error_code ec;
  socket_.close(ec);
  if (listener_) {
    listener_->Forget(this);
    listener_ = nullptr;
  }
}

bool HttpSession::WaitsForRequest() const {
  return state_ == State::Handshake || state_ == State::RequestLine || state_ == State::Headers ||
         state_ == State::Body || state_ == State::Draining;
}

// A body must keep up an average rate once its first header_seconds are over,
// so that a byte now and then does not hold a slot for the idle timeout.
bool HttpSession::BodyTooSlow(Clock::time_point now) const {
  if (state_ != State::Body) return false;
  const auto rate = std::max<std::uint64_t>(limits_.min_body_rate, 1);
  const auto allowed = std::chrono::seconds(limits_.header_seconds) +
                       std::chrono::milliseconds(body_received_ * 1000 / rate);
  return now - body_started_ > allowed;
}

void HttpSession::CloseIfStale(Clock::time_point now) {
  const bool between_requests = state_ == State::RequestLine && pending_.empty();
  const bool headers_arriving = state_ == State::Handshake || state_ == State::Headers ||
                                (state_ == State::RequestLine && !between_requests);
  // The headers have a deadline as a whole: a byte now and then does not extend it.
  if (headers_arriving && now - request_started_ > std::chrono::seconds(limits_.header_seconds)) {
    Close();
    return;
  }
  if (BodyTooSlow(now)) {
    Close();
    return;
  }
  if (now - last_activity_ > std::chrono::seconds(limits_.idle_seconds)) Close();
}

// The bytes arrive in the session's read room and are added to those not yet
// taken: the room is made once per connection (a body's larger room goes
// back after its request), not per read.
void HttpSession::Read(bool from_loop) {
  // One read at a time: a second would read into the room of the first.
  if (reading_) return;
  // A body comes in larger pieces than a request's head.
  const std::size_t want = state_ == State::Body ? kBodyReadRoom : kHeadReadRoom;
  if (room_size_ < want) {
    room_ = std::make_unique_for_overwrite<char[]>(want);
    room_size_ = want;
  }
  reading_ = true;
  if (tls_) {
    ReadTls(from_loop);
    return;
  }
  socket_.async_read_some(asio::buffer(room_.get(), room_size_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                            self->OnRead(ec, n);
                          });
}

// A read that completes at once within a request's own handling is handed on
// by the loop, as a plain socket's is: taken here, a client's pipelined
// requests would each add to the stack.
void HttpSession::ReadTls(bool from_loop) {
  if (tls_->NeedsInput()) {
    AwaitTls(TlsStream::Step::kWantRead, &HttpSession::ResumeRead);
    return;
  }
  const TlsStream::Result result = tls_->Read(room_.get(), room_size_);
  switch (result.step) {
    case TlsStream::Step::kDone:
      if (from_loop) {
        OnRead({}, result.bytes);
        return;
      }
      asio::post(socket_.get_executor(), [self = shared_from_this(), n = result.bytes] {
        self->OnRead({}, n);
      });
      return;
    case TlsStream::Step::kWantRead:
    case TlsStream::Step::kWantWrite:
      AwaitTls(result.step, &HttpSession::ResumeRead);
      return;
    case TlsStream::Step::kEnded:
    case TlsStream::Step::kFailed:
      OnRead(asio::error::eof, 0);
      return;
  }
}

void HttpSession::ResumeRead() { ReadTls(true); }

void HttpSession::OnRead(const asio::error_code& ec, std::size_t n) {
  reading_ = false;
  if (state_ == State::Closed) return;
  if (ec) {
    Close();
    return;
  }
  last_activity_ = Clock::now();
  if (state_ == State::Draining) {
    Read();
    return;
  }
  if (state_ == State::RequestLine && pending_.empty()) request_started_ = last_activity_;
  pending_.append(room_.get(), n);
  if (state_ == State::Body)
    TakeBody();
  else
    Process();
}

void HttpSession::Process() {
  // Bytes still arriving are taken when their read completes.
  if (reading_) return;
  // A request answered at once ends the loop: AfterSend has gone on with the
  // next one (a read, or a turn of the loop for a pipelined request).
  const std::uint64_t request_number = requests_answered_;
  while ((state_ == State::RequestLine || state_ == State::Headers) &&
         requests_answered_ == request_number) {
    if (!TakeLine(line_)) {
      if (state_ != State::RequestLine && state_ != State::Headers) return;
      if (pending_.size() > limits_.max_line) {
        Send(Reply::Refuse(Reply::Refusal::kBadRequest));
        return;
      }
      Read();
      return;
    }
    OnLine(line_);
  }
  // From here on Admitted drives the body, now or when the admission comes:
  // taking it here too would start a second read beside its own.
}

bool HttpSession::TakeLine(std::string& line) {
  size_t lf = pending_.find('\n');
  if (lf == std::string::npos) return false;
  if (lf > limits_.max_line) {
    Send(Reply::Refuse(Reply::Refusal::kBadRequest));
    return false;
  }
  size_t end = (lf > 0 && pending_[lf - 1] == '\r') ? lf - 1 : lf;
  line.assign(pending_, 0, end);
  pending_.erase(0, lf + 1);
  return true;
}

void HttpSession::OnLine(std::string_view line) {
  if (state_ == State::RequestLine) {
    // Blank lines between requests (a CR LF after a body) are not requests.
    if (line.empty()) return;
    ReadRequestLine(request_, line);
    header_bytes_ = 0;
    state_ = State::Headers;
    return;
  }
  if (!line.empty()) {
    header_bytes_ += line.size();
    if (header_bytes_ > limits_.max_header_bytes ||
        request_.header_line_count >= limits_.max_header_lines) {
      Send(Reply::Refuse(Reply::Refusal::kBadRequest));
      return;
    }
    ReadHeaderLine(request_, line);
    return;
  }
  HeadersEnded();
}

// A NUL in the path, sent as it is or as %00, would cut the file name where
// the file system reads it: "a.jpg%00.htt" would serve a.jpg as a page.
namespace {

bool PathHoldsNul(const std::string& path) {
  return path.find('\0') != std::string::npos || path.find("%00") != std::string::npos;
}

// Besides a POST's form, a PUT brings a file, the WebDAV methods their XML
// and a PATCH a piece of a resumable upload.
bool MayCarryBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "PROPFIND" ||
         method == "PROPPATCH" || method == "LOCK" || method == "MKCOL";
}

}  // namespace

std::string HttpSession::LocalHostText() const {
  asio::error_code ec;
  const auto local = socket_.local_endpoint(ec);
  if (ec) return "localhost";
  const std::string address = PeerAddressText(local);
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

bool HttpSession::MovesToHttps() const {
  if (tls_ || !listener_ || listener_->https_redirect_port() == 0) return false;
  // Nothing sent over loopback leaves the machine: local tools keep plain HTTP.
  asio::error_code ec;
  const auto peer = asio::ip::make_address(request_.peer_address, ec);
  return ec || !peer.is_loopback();
}

std::optional<Reply> HttpSession::FramingRefusal() const {
  using R = Reply::Refusal;
  const Request& r = request_;
  if (r.bad_version || r.bad_field || r.framing == BodyFraming::kBadLength ||
      r.framing == BodyFraming::kBadTransfer || PathHoldsNul(r.path))
    return Reply::Refuse(R::kBadRequest);
  // An HTTP/1.1 request names its host exactly once.
  if (r.IsHttp11() && r.host_lines != 1) return Reply::Refuse(R::kBadRequest);
  // Chunked bodies are an HTTP/1.1 framing.
  const bool framed = r.framing == BodyFraming::kLength ||
                      (r.framing == BodyFraming::kChunked && r.IsHttp11());
  if (r.IsPost() && !framed) return Reply::Refuse(R::kLengthRequired);
  if (!MayCarryBody(r.method) && r.framing != BodyFraming::kNone &&
      !(r.framing == BodyFraming::kLength && r.content_length == 0)) {
    // Another method's body could not be skipped safely.
    return Reply::Refuse(R::kBadRequest);
  }
  // Other bodies are measured once their route is known (a PUT's may go to its file).
  if (r.IsPost() && r.content_length > limits_.max_body) return Reply::Refuse(R::kTooLarge);
  return std::nullopt;
}

// What the headers alone decide: a request we cannot frame is answered at once.
void HttpSession::HeadersEnded() {
  if (auto refusal = FramingRefusal()) {
    Send(std::move(*refusal));
    return;
  }
  if (!listener_) {
    Close();
    return;
  }
  if (MovesToHttps()) {
    Reply moved =
        Reply::Moved(HttpsLocation(request_, listener_->https_redirect_port(), LocalHostText()));
    // An unread body cannot be skipped: the connection ends after the answer.
    moved.close = request_.HasBody();
    Send(std::move(moved));
    return;
  }
  state_ = State::Admitting;
  listener_->handler().Admit(request_, HttpHandler::Decided(shared_from_this()));
}

void HttpSession::Admitted(Admission admission) {
  if (state_ != State::Admitting) return;
  if (admission.refusal) {
    // The body stays unread: the connection cannot carry another request.
    if (request_.HasBody()) admission.refusal->close = true;
    Send(std::move(*admission.refusal));
    return;
  }
  body_sink_ = std::move(admission.body_sink);
  body_received_ = 0;
  if (request_.content_length > admission.body_limit ||
      (!body_sink_ && request_.content_length > limits_.max_body)) {
    Send(Reply::Refuse(Reply::Refusal::kTooLarge));
    return;
  }
  if (request_.framing == BodyFraming::kChunked)
    chunked_.emplace(body_sink_ ? UINT64_MAX : std::min(admission.body_limit, limits_.max_body));
  state_ = State::Body;
  body_started_ = Clock::now();
  // A client that waits for leave to send its body gets it now, not after its
  // own timeout; one that has begun sending needs none.
  if (!request_.ExpectsContinue() || !request_.HasBody() || !pending_.empty()) {
    TakeBody();
    return;
  }
  auto sent = [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
    if (self->state_ != State::Body) return;
    if (ec) {
      self->Close();
      return;
    }
    self->TakeBody();
  };
  if (tls_) {
    tls_out_ = kContinue;
    ContinueSentTls();
    return;
  }
  asio::async_write(socket_, asio::buffer(kContinue), std::move(sent));
}

void HttpSession::ContinueSentTls() {
  if (state_ != State::Body) return;
  if (PushTls(&HttpSession::ContinueSentTls)) TakeBody();
}

// The body grows only as its bytes arrive: nothing is reserved ahead of them.
void HttpSession::TakeBody() {
  if (chunked_) {
    TakeChunkedBody();
    return;
  }
  const std::uint64_t wanted = request_.content_length;
  const auto take = static_cast<size_t>(std::min<std::uint64_t>(pending_.size(), wanted - body_received_));
  if (body_sink_) {
    if (take > 0 && !body_sink_(std::string_view(pending_).substr(0, take))) {
      Respond();
      return;
    }
  } else {
    request_.body.append(pending_, 0, take);
  }
  body_received_ += take;
  pending_.erase(0, take);
  if (body_received_ < wanted) {
    Read();
    return;
  }
  Respond();
}

// A broken or oversized chunked body ends the connection: where its rest
// ends cannot be known.
void HttpSession::TakeChunkedBody() {
  using Step = ChunkedBody::Step;
  const std::size_t before = request_.body.size();
  const Step step = chunked_->Take(pending_, request_.body);
  body_received_ += request_.body.size() - before;
  if (body_sink_ && !request_.body.empty()) {
    // The decoded piece goes on to the sink; the body's room is reused.
    if (!body_sink_(request_.body)) {
      chunked_.reset();
      Respond();
      return;
    }
    request_.body.clear();
  }
  if (step == Step::kMore) {
    Read();
    return;
  }
  chunked_.reset();
  if (step == Step::kDone) {
    // The handler sees the decoded length as if it had been given.
    request_.content_length = body_received_;
    Respond();
    return;
  }
  Reply refusal = Reply::Refuse(step == Step::kBad ? Reply::Refusal::kBadRequest
                                                   : Reply::Refusal::kTooLarge);
  refusal.close = true;
  Send(std::move(refusal));
}

void HttpSession::Respond() {
  if (!listener_) {
    Close();
    return;
  }
  state_ = State::Answering;
  // A body's sink lives until its request has been answered.
  const auto sink = std::move(body_sink_);
  body_sink_ = nullptr;
  listener_->handler().Answer(request_, HttpHandler::Answered(shared_from_this()));
}

// The reply may come after the connection has gone (closed by the client, or
// by the listener's sweep); it is then dropped.
void HttpSession::Answered(Reply reply) {
  if (state_ != State::Answering) return;
  Send(std::move(reply));
}

void HttpSession::Send(Reply reply) {
  close_after_send_ = reply.close || !request_.WantsKeepAlive();
  WriteReply(std::move(reply), request_,
             close_after_send_ ? ConnectionAfter::kClose : ConnectionAfter::kKeepOpen, answer_);
  if (answer_.short_file) close_after_send_ = true;
  state_ = State::Sending;
  head_sent_ = 0;
  file_sent_ = 0;
  WriteMore();
}

void HttpSession::WriteMore() {
  if (state_ != State::Sending) return;
  if (tls_) {
    WriteMoreTls();
    return;
  }
  const int fd = socket_.native_handle();
  for (;;) {
    ssize_t n;
    const bool more_file = answer_.file && file_sent_ < answer_.file_size;
    if (head_sent_ < answer_.head.size() + answer_.inline_size) {
      n = SendHeadAndInlineFile(fd, more_file);
      if (n > 0) head_sent_ += static_cast<size_t>(n);
    } else if (more_file) {
      off_t offset = static_cast<off_t>(answer_.file_offset + file_sent_);
      n = ::sendfile(fd, answer_.file.get(), &offset,
                     static_cast<size_t>(std::min<std::uint64_t>(answer_.file_size - file_sent_, 1u << 20)));
      if (n > 0) file_sent_ += static_cast<std::uint64_t>(n);
      // A file that shrank while being sent cannot complete its announced length.
      if (n == 0) {
        Close();
        return;
      }
    } else if (answer_.stream) {
      WriteStreamPiece();
      return;
    } else {
      AfterSend();
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        socket_.async_wait(asio::socket_base::wait_write,
                           [self = shared_from_this()](const asio::error_code& ec) {
                             if (ec)
                               self->Close();
                             else
                               self->WriteMore();
                           });
        return;
      }
      Close();
      return;
    }
    last_activity_ = Clock::now();
  }
}

// The head and a small file's bytes after it, in one system call; head_sent_
// counts through both.
ssize_t HttpSession::SendHeadAndInlineFile(int fd, bool more_file) {
  const std::string_view file = answer_.InlineFile();
  iovec parts[2];
  int count = 0;
  if (head_sent_ < answer_.head.size())
    parts[count++] = {answer_.head.data() + head_sent_, answer_.head.size() - head_sent_};
  const std::size_t file_done = head_sent_ > answer_.head.size() ? head_sent_ - answer_.head.size() : 0;
  if (file_done < file.size())
    parts[count++] = {const_cast<char*>(file.data()) + file_done, file.size() - file_done};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<std::size_t>(count);
  return ::sendmsg(fd, &message, MSG_NOSIGNAL | (more_file ? MSG_MORE : 0));
}

// Over TLS the head goes out whole, then the file one piece at a time. A small
// file's bytes join the head first, so that both travel in one record.
void HttpSession::WriteMoreTls() {
  while (state_ == State::Sending) {
    if (!tls_out_.empty()) {
      if (!PushTls(&HttpSession::WriteMoreTls)) return;
      continue;
    }
    if (head_sent_ < answer_.head.size() + answer_.inline_size) {
      answer_.head.append(answer_.InlineFile());
      answer_.inline_size = 0;
      head_sent_ = answer_.head.size();
      tls_out_ = answer_.head;
      continue;
    }
    if (!answer_.file || file_sent_ >= answer_.file_size) {
      if (answer_.stream) {
        WriteStreamPiece();
        return;
      }
      AfterSend();
      return;
    }
    chunk_.resize(kTlsChunk);
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(answer_.file_size - file_sent_, kTlsChunk));
    ssize_t n;
    do {
      n = ::pread(answer_.file.get(), chunk_.data(), want,
                  static_cast<off_t>(answer_.file_offset + file_sent_));
    } while (n < 0 && errno == EINTR);
    // A file that shrank while being sent cannot complete its announced length.
    if (n <= 0) {
      Close();
      return;
    }
    file_sent_ += static_cast<std::uint64_t>(n);
    tls_out_ = std::string_view(chunk_.data(), static_cast<std::size_t>(n));
  }
}

bool HttpSession::PushTls(void (HttpSession::*resume)()) {
  while (!tls_out_.empty()) {
    const TlsStream::Result result = tls_->Write(tls_out_.data(), tls_out_.size());
    if (result.step != TlsStream::Step::kDone) {
      AwaitTls(result.step, resume);
      return false;
    }
    tls_out_.remove_prefix(result.bytes);
    last_activity_ = Clock::now();
  }
  return true;
}

// A streamed body is made one piece at a time, each written before the next
// is made; a client that goes ends it at the failed write.
void HttpSession::WriteStreamPiece() {
  if (tls_) {
    WriteStreamPieceTls();
    return;
  }
  if (!NextStreamPiece()) return;
  auto written = [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
    if (self->state_ != State::Sending) return;
    if (ec) {
      self->Close();
      return;
    }
    self->last_activity_ = Clock::now();
    self->WriteStreamPiece();
  };
  asio::async_write(socket_, asio::buffer(stream_piece_), std::move(written));
}

void HttpSession::WriteStreamPieceTls() {
  while (state_ == State::Sending) {
    if (!tls_out_.empty()) {
      if (!PushTls(&HttpSession::WriteStreamPieceTls)) return;
      continue;
    }
    if (!NextStreamPiece()) return;
    tls_out_ = stream_piece_;
  }
}

bool HttpSession::NextStreamPiece() {
  if (!answer_.stream->Next(stream_piece_)) {
    Close();
    return false;
  }
  if (stream_piece_.empty()) {
    std::string().swap(stream_piece_);
    AfterSend();
    return false;
  }
  return true;
}

void HttpSession::AfterSend() {
  ++requests_answered_;
  answer_.Clear();
  if (close_after_send_) {
    EndAfterSend();
    return;
  }
  // A kept connection: the next request may be waiting in pending_ already.
  request_.ClearForNext();
  if (pending_.empty() && pending_.capacity() > kKeptReadRoom) std::string().swap(pending_);
  if (room_size_ > kHeadReadRoom && !reading_) {
    room_.reset();
    room_size_ = 0;
  }
  if (tls_) tls_->GiveBackInput(kTlsHeadInput);
  state_ = State::RequestLine;
  last_activity_ = request_started_ = Clock::now();
  if (pending_.empty()) {
    Read();
    return;
  }
  // Pipelined requests are taken one per turn of the loop, not by recursion.
  asio::post(socket_.get_executor(), [self = shared_from_this()] {
    if (self->state_ == State::RequestLine) self->Process();
  });
}

void HttpSession::EndAfterSend() {
  if (state_ == State::Closed) return;
  if (tls_) {
    // The client learns that the answer is complete from the TLS close
    // message; the connection ends when the client answers it or goes.
    state_ = State::Draining;
    pending_.clear();
    ShutdownTls();
    return;
  }
  if (pending_.empty()) {
    Close();
    return;
  }
  // Unread bytes would turn the close into a reset that can destroy the answer
  // before the client reads it: stop sending and let the client close.
  ::shutdown(socket_.native_handle(), SHUT_WR);
  state_ = State::Draining;
  pending_.clear();
  Read();
}

// The connection ends once the client has answered our close message, sent
// anything else or gone; the sweep ends it when the client does none of these.
void HttpSession::ShutdownTls() {
  if (state_ != State::Draining) return;
  const TlsStream::Result result = tls_->Shutdown();
  if (result.step == TlsStream::Step::kWantRead || result.step == TlsStream::Step::kWantWrite) {
    AwaitTls(result.step, &HttpSession::ShutdownTls);
    return;
  }
  Close();
}

}  // namespace qh
