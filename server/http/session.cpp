#include "server/http/session.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/app_path.h"
#include "common/record_file.h"
#include "common/records.h"
#include "server/http/answers.h"
#include "server/http/file_answer.h"
#include "server/http/listener.h"
#include "server/http/request_reader.h"
#include "server/pages/page_answer.h"

namespace qh {

HttpSession::HttpSession(asio::ip::tcp::socket socket, HttpListener* listener)
    : socket_(std::move(socket)), listener_(listener), limits_(listener->limits()) {}

HttpSession::~HttpSession() {
  if (listener_) listener_->Forget(this);
}

void HttpSession::Start(const asio::ip::tcp::endpoint& peer) {
  auto address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  request_.peer_address = address.to_string();
  asio::error_code ec;
  socket_.native_non_blocking(true, ec);
  last_activity_ = std::chrono::steady_clock::now();
  Read();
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

void HttpSession::CloseIfIdle(std::chrono::steady_clock::time_point now,
                              std::chrono::seconds limit) {
  if (now - last_activity_ > limit) Close();
}

void HttpSession::Read() {
  socket_.async_read_some(asio::buffer(buffer_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                            self->OnRead(ec, n);
                          });
}

void HttpSession::OnRead(const asio::error_code& ec, std::size_t n) {
  if (state_ == State::Closed) return;
  if (ec) {
    Close();
    return;
  }
  last_activity_ = std::chrono::steady_clock::now();
  if (state_ == State::Draining) {
    Read();
    return;
  }
  pending_.append(buffer_, n);
  try {
    Process();
  } catch (...) {
    // A failing request ends its own connection, never the server.
    Close();
  }
}

void HttpSession::Process() {
  while (state_ == State::RequestLine || state_ == State::Headers) {
    std::string line;
    if (!TakeLine(line)) {
      if (state_ == State::Closed || state_ == State::Sending) return;
      if (pending_.size() > limits_.max_line) {
        SendStandard(BadRequestAnswer(request_.version));
        return;
      }
      Read();
      return;
    }
    OnLine(line);
  }
  if (state_ == State::Body) {
    HandlePostBody();
    if (state_ == State::Body) Read();
  }
}

bool HttpSession::TakeLine(std::string& line) {
  size_t lf = pending_.find('\n');
  if (lf == std::string::npos) return false;
  if (lf > limits_.max_line) {
    SendStandard(BadRequestAnswer(request_.version));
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
        request_.header_lines.size() >= limits_.max_header_lines) {
      SendStandard(BadRequestAnswer(request_.version));
      return;
    }
    ReadHeaderLine(request_, line);
    return;
  }
  state_ = State::Body;
  HandleRequest();
}

void HttpSession::HandleRequest() {
  if (!listener_) {
    Close();
    return;
  }
  request_.DocDir = listener_->site_root;
  request_.DefaultDoc = listener_->default_doc;
  MapDocument(request_);
  const auto& to_check = listener_->events().password_to_check;
  std::string stored = to_check ? to_check(request_) : std::string();
  if (stored.empty()) {
    HandleMethod();
    return;
  }
  // Reading pauses until the credentials have been checked on the side.
  state_ = State::Checking;
  listener_->CheckPasswordAside(std::move(stored), request_.Password,
                                [self = shared_from_this()] { self->ResumeAfterPasswordCheck(); });
}

void HttpSession::ResumeAfterPasswordCheck() {
  if (state_ != State::Checking || !listener_) return;
  state_ = State::Body;
  try {
    HandleMethod();
    if (state_ == State::Body) Read();
  } catch (...) {
    Close();
  }
}

void HttpSession::HandleMethod() {
  if (request_.method == "GET" || request_.method == "HEAD") {
    HandleGet(request_.method == "HEAD");
  } else if (request_.method == "POST") {
    if (static_cast<std::uint64_t>(request_.request_content_length) > limits_.max_body) {
      SendStandard(TooLargeAnswer(request_.version));
      return;
    }
    request_.posted.reserve(static_cast<size_t>(request_.request_content_length));
    HandlePostBody();
  } else {
    SendStandard(BuiltInNotFoundAnswer(request_.version, request_.Path));
  }
}

void HttpSession::HandlePostBody() {
  const auto wanted = static_cast<size_t>(request_.request_content_length);
  size_t take = std::min(pending_.size(), wanted - request_.posted.size());
  request_.posted.append(pending_, 0, take);
  pending_.erase(0, take);
  // A POST without a readable length never completes; its body is dropped.
  if (wanted == 0) pending_.clear();
  if (wanted == 0 || request_.posted.size() < wanted) return;
  pending_.clear();
  request_.answer = Answer();
  listener_->events().posted(request_);
  if (request_.answer.ready) {
    SendAnswer(true);
    return;
  }
  SendNotFound();
}

void HttpSession::Log(std::string_view status) { LogAnswer(request_, status); }

void HttpSession::HandleGet(bool head) {
  THttpGetFlag flag = hgSendDoc;
  request_.answer = Answer();
  listener_->events().get(request_, flag);
  switch (flag) {
    case hgSendDoc:
      if (!PrepareFileAnswerFor(request_, request_.Document, !head)) {
        if (!head) Log("404");
        SendNotFound();
        return;
      }
      if (!head) Log("200");
      SendAnswer(false);
      return;
    case hgSendStream:
      if (!head) Log("200");
      request_.answer.head = std::move(request_.stream);
      SendAnswer(false);
      return;
    case hgWillSendMySelf:
      if (request_.answer.ready)
        SendAnswer(false);
      else
        Close();
      return;
    case hg404:
      if (!head) Log("404");
      SendNotFound();
      return;
    default:
      break;
  }
  if (head) {
    Close();
    return;
  }
  if (flag == hg401) {
    Log("401");
    SendStandard(NotAuthorisedAnswer(request_.version, request_.Path));
  } else if (flag == hg403) {
    Log("403");
    SendStandard(ForbiddenAnswer(request_.version, request_.Path));
  } else if (flag == hg401login) {
    Log("401");
    std::string page = std::move(request_.stream);
    if (page.empty()) ReadWholeFile(request_.Document, page);
    SendStandard(NotAuthorisedPageAnswer(request_.version, page));
  } else {
    Close();
  }
}

void HttpSession::SendNotFound() {
  SendStandard(request_.has_404_page ? NotFoundPageAnswer(request_.version, request_.Path)
                                     : BuiltInNotFoundAnswer(request_.version, request_.Path));
}

void HttpSession::SendStandard(std::string bytes) {
  request_.answer = Answer();
  request_.answer.head = std::move(bytes);
  SendAnswer(true);
}

void HttpSession::SendAnswer(bool close_after) {
  close_after_send_ = close_after || !SameText(request_.connection, "keep-alive");
  state_ = State::Sending;
  head_sent_ = 0;
  file_sent_ = 0;
  WriteMore();
}

void HttpSession::WriteMore() {
  if (state_ != State::Sending) return;
  const int fd = socket_.native_handle();
  Answer& answer = request_.answer;
  for (;;) {
    ssize_t n;
    const bool more_file = answer.file && file_sent_ < answer.file_size;
    if (head_sent_ < answer.head.size()) {
      n = ::send(fd, answer.head.data() + head_sent_, answer.head.size() - head_sent_,
                 MSG_NOSIGNAL | (more_file ? MSG_MORE : 0));
      if (n > 0) head_sent_ += static_cast<size_t>(n);
    } else if (more_file) {
      off_t offset = static_cast<off_t>(file_sent_);
      n = ::sendfile(fd, answer.file.get(), &offset,
                     static_cast<size_t>(std::min<std::uint64_t>(answer.file_size - file_sent_, 1u << 20)));
      if (n > 0) file_sent_ += static_cast<std::uint64_t>(n);
      // A file that shrank while being sent cannot complete its announced length.
      if (n == 0) {
        Close();
        return;
      }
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
    last_activity_ = std::chrono::steady_clock::now();
  }
}

void HttpSession::AfterSend() {
  request_.answer = Answer();
  // Closing sends the FIN after the queued bytes by itself.
  if (close_after_send_) {
    Close();
    return;
  }
  ::shutdown(socket_.native_handle(), SHUT_WR);
  // Sending is shut down, so a kept-alive connection carries no further answer;
  // it is held until the client closes it or it falls idle.
  state_ = State::Draining;
  pending_.clear();
  Read();
}

}  // namespace qh
