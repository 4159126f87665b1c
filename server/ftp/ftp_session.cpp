/*
 * Runs one FTP control connection: bytes read into buffer_ go to reader_, which splits them into
 * lines that are executed one at a time. A command that waits on asynchronous work sets busy_.
 * Lines that arrive meanwhile queue in waiting_, except ABOR, and Done resumes them in order.
 * Replies gather in replies_ and go out one batch at a time through writing_. closing_ means flush
 * what is queued and then close, while closed_ makes every later handler return. The listener
 * times sessions out through CloseIfOverdue and frees slots with Evict.
 */
#include "server/ftp/ftp_session.h"

#include <sys/socket.h>

#include <charconv>

#include "common/records/records.h"
#include "server/ftp/data_address.h"
#include "server/ftp/ftp_listener.h"
#include "server/ftp/virtual_path.h"
#include "server/http/listen_socket.h"

namespace qh::ftp {

namespace {

// This many lines may queue while a command is busy; one more closes the connection instead of
// growing the queue.
constexpr size_t kMaxWaitingLines = 32;

}  // namespace

FtpSession::FtpSession(asio::io_context& io, asio::ip::tcp::socket socket, FtpSite& site,
                       FtpSettings settings, FtpListener* listener,
                       std::shared_ptr<PassivePorts> passive_ports)
    : io_(io),
      socket_(std::move(socket)),
      site_(site),
      settings_(std::move(settings)),
      listener_(listener),
      passive_ports_(std::move(passive_ports)),
      reader_(settings_.max_line) {}

FtpSession::~FtpSession() {
  if (data_) data_->Close();
  // Tells the listener to drop its entry for this session; Close nulls listener_, so this happens
  // only once.
  if (listener_) listener_->Forget(this);
}

void FtpSession::Start(const asio::ip::address& peer) {
  client_.peer_address = ClientAddressText(peer);
  peer_ = peer;
  asio::error_code ec;
  // ABOR is often sent as urgent data; inline, it stays in the line it ends.
  socket_.set_option(asio::socket_base::out_of_band_inline(true), ec);
  // Replies are short and often come two in a row (150, then 226): without
  // this, the second waits for the client's delayed acknowledgement.
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  // Both the idle clock and the log-in clock start when the connection is made.
  last_command_ = unsigned_since_ = std::chrono::steady_clock::now();
  Reply(settings_.banner);
  Read();
}

void FtpSession::Close() {
  if (closed_) return;
  closed_ = true;
  asio::error_code ec;
  socket_.close(ec);
  if (data_) data_->Close();
  if (listener_) {
    listener_->Forget(this);
    listener_ = nullptr;
  }
}

void FtpSession::CloseIfOverdue(std::chrono::steady_clock::time_point now) {
  // A busy session is never timed out, and one already closing is left to finish.
  if (busy_ || closing_ || closed_) return;
  // The log-in check comes first: with login_seconds 60, a client still not signed in after 61
  // seconds gets the log-in reply, even if it sent commands recently.
  if (!logged_in_ && now - unsigned_since_ > std::chrono::seconds(settings_.login_seconds)) {
    Reply("421 Login timeout.");
  } else if (now - last_command_ > std::chrono::seconds(settings_.idle_seconds)) {
    Reply("421 Timeout.");
  } else {
    return;
  }
  // closing_ lets WriteReplies send the 421 and then close.
  closing_ = true;
  WriteReplies();
}

void FtpSession::Evict() {
  if (closed_) return;
  // Best effort and without waiting: the slot is needed now.
  static const char kEvicted[] = "421 Too many connections; not signed in in time.\r\n";
  asio::error_code ignored;
  socket_.non_blocking(true, ignored);
  // The write is skipped while an asynchronous write is in flight, so the eviction text never
  // lands in the middle of another reply.
  if (writing_.empty()) socket_.write_some(asio::buffer(kEvicted, sizeof kEvicted - 1), ignored);
  Close();
}

void FtpSession::Read() {
  socket_.async_read_some(asio::buffer(buffer_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                            self->OnRead(ec, n);
                          });
}

void FtpSession::OnRead(const asio::error_code& ec, std::size_t n) {
  if (closed_) return;
  if (ec) {
    Close();
    return;
  }
  reader_.Feed(buffer_, n);
  try {
    ProcessLines();
  } catch (...) {
    // A command that fails ends its own connection, never the server.
    Close();
    return;
  }
  // A closing session stops reading; its pending write closes the socket when it ends.
  if (!closed_ && !closing_) Read();
}

void FtpSession::ProcessLines() {
  for (;;) {
    if (closed_ || closing_) return;
    std::string line;
    // Queued lines run first, in arrival order, before anything new from the reader.
    if (!busy_ && !waiting_.empty()) {
      line = std::move(waiting_.front());
      waiting_.pop_front();
      Execute(line);
      continue;
    }
    LineStatus status = reader_.Next(line);
    if (status == LineStatus::NeedMore) return;
    if (status == LineStatus::TooLong) {
      Reply("500 Command line too long.");
      closing_ = true;
      WriteReplies();
      return;
    }
    if (!busy_) {
      Execute(line);
    } else if (ParseCommandLine(line).verb == "ABOR") {
      Abort();
    } else if (waiting_.size() < kMaxWaitingLines) {
      waiting_.push_back(std::move(line));
    } else {
      Close();
      return;
    }
  }
}

void FtpSession::Done() {
  busy_ = false;
  if (!closed_) ProcessLines();
}

void FtpSession::Execute(const std::string& line) {
  last_command_ = std::chrono::steady_clock::now();
  CommandLine command = ParseCommandLine(line);
  const CommandInfo* info = FindCommand(command.verb);
  if (!info) return Reply("500 Command not understood.");
  // Checks run in this order: an unknown verb gets 500, a missing sign-in 530, a missing argument
  // 501, and then the site's filter decides.
  if (info->needs_login && !logged_in_) return Reply("530 Please login with USER and PASS.");
  if (info->needs_argument && command.argument.empty())
    return Reply("501 Syntax error in parameters or arguments.");
  FtpCommandCheck check = site_.FilterCommand(client_, info->name, command.argument);
  // A rename is two commands in a row; anything between cancels it.
  if (info->verb != Verb::Rnto && info->verb != Verb::Rnfr) rename_from_.reset();
  // The refusal check comes after the reset, so even a refused command cancels a pending rename.
  if (check.refused) return Reply(check.refusal);
  Dispatch(*info, check);
}

void FtpSession::Dispatch(const CommandInfo& info, const FtpCommandCheck& check) {
  const std::string& parameter = check.parameter;
  switch (info.verb) {
    case Verb::Pass: return Login(parameter);
    case Verb::Cwd: return ChangeFolder(parameter);
    case Verb::Cdup: return ChangeFolder(ParentFolder(client_.current_folder));
    case Verb::Pasv: return Passive(false, parameter);
    case Verb::Epsv: return Passive(true, parameter);
    case Verb::Port: return Active(false, parameter);
    case Verb::Eprt: return Active(true, parameter);
    case Verb::List: return List(ListingKind::Long, parameter);
    case Verb::Nlst: return List(ListingKind::Names, parameter);
    case Verb::Mlsd: return List(ListingKind::Machine, parameter);
    case Verb::Mlst: return Facts(parameter);
    case Verb::Retr: return Retrieve(parameter);
    case Verb::Stor:
    case Verb::Appe:
    case Verb::Stou: return Store(info.verb, parameter, check.new_names_only);
    case Verb::Abor: return Abort();
    case Verb::Dele:
    case Verb::Mkd:
    case Verb::Rmd:
    case Verb::Rnfr:
    case Verb::Size:
    case Verb::Mdtm: return FileCommand(info.verb, parameter);
    case Verb::Rnto: return Rename(parameter);
    default: return SimpleCommand(info.verb, parameter);
  }
}

void FtpSession::Login(const std::string& password) {
  if (client_.user.empty()) return Reply("503 Login with USER first.");
  client_.password = password;
  // Lines that come during authentication queue until the callback calls Done.
  busy_ = true;
  site_.Authenticate(client_, [self = shared_from_this()] {
    if (self->closed_) return;
    self->logged_in_ = true;
    self->Reply("230 User logged in.");
    self->Done();
  });
}

void FtpSession::SimpleCommand(Verb verb, const std::string& parameter) {
  switch (verb) {
    case Verb::User:
      // A USER sent before signing in keeps the earlier log-in start, so repeating USER does not
      // stretch the log-in time.
      client_.user = parameter;
      client_.password.clear();
      // A new USER signs out: the log-in time runs again from here.
      if (std::exchange(logged_in_, false)) unsigned_since_ = std::chrono::steady_clock::now();
      return Reply("331 Password required.");
    case Verb::Quit:
      Reply("221 Goodbye.");
      // closing_ makes the write of the 221 reply close the connection when it finishes.
      closing_ = true;
      return WriteReplies();
    case Verb::Syst: return Reply("215 UNIX Type: L8");
    case Verb::Feat:
      return Reply("211-Extensions supported:\r\n EPRT\r\n EPSV\r\n MDTM\r\n MLST " +
                   FactsFeature(facts_) + "\r\n REST STREAM\r\n SIZE\r\n UTF8\r\n211 End.");
    case Verb::Opts: return Options(parameter);
    case Verb::Noop: return Reply("200 NOOP command successful.");
    case Verb::Help: return Reply("214 Commands are those of RFC 959, 2389, 2428 and 3659.");
    case Verb::Stat: return Reply("211 Connected, " + std::string(logged_in_ ? "logged in." : "not logged in."));
    case Verb::Allo: return Reply("202 No storage allocation necessary.");
    case Verb::Pwd:
      return Reply("257 " + QuotedPath(DisplayPath(client_.current_folder)) + " is current directory.");
    case Verb::Type: {
      std::string type = AsciiUpper(parameter);
      // "L 8" is answered as type L and "A N" as type A, from their first character.
      if (type == "I" || type == "L 8" || type == "A" || type == "A N")
        return Reply("200 Type set to " + type.substr(0, 1) + ".");
      return Reply("504 Type not supported.");
    }
    case Verb::Mode:
      return Reply(AsciiUpper(parameter) == "S" ? "200 Mode set to S." : "504 Mode not supported.");
    case Verb::Stru:
      return Reply(AsciiUpper(parameter) == "F" ? "200 Structure set to F." : "504 Structure not supported.");
    case Verb::Rest: {
      std::uint64_t offset = 0;
      auto [end, ec] = std::from_chars(parameter.data(), parameter.data() + parameter.size(), offset);
      // A sign, empty text, a non-digit or a value beyond 64 bits gives 501, and restart_ is kept
      // as it was.
      if (ec != std::errc() || end != parameter.data() + parameter.size())
        return Reply("501 Syntax error in parameters or arguments.");
      restart_ = offset;
      return Reply("350 Restarting at " + parameter + ". Send STORE or RETRIEVE.");
    }
    default: return Reply("502 Command not implemented.");
  }
}

void FtpSession::Options(const std::string& parameter) {
  if (AsciiUpper(parameter) == "UTF8 ON") return Reply("200 Always in UTF8 mode.");
  const size_t space = parameter.find(' ');
  if (AsciiUpper(parameter.substr(0, space)) != "MLST") return Reply("501 Option not understood.");
  // "MLST size;modify;" passes "size;modify;" to ChooseFacts, while "MLST" alone passes empty
  // text.
  facts_ = ChooseFacts(space == std::string::npos ? std::string_view() : std::string_view(parameter).substr(space + 1));
  Reply("200 MLST OPTS " + ChosenFacts(facts_));
}

void FtpSession::Reply(std::string line) {
  replies_ += line;
  replies_ += "\r\n";
  WriteReplies();
}

void FtpSession::WriteReplies() {
  // Only one write runs at a time: replies added meanwhile wait in replies_ and go out together
  // when it ends.
  if (closed_ || !writing_.empty()) return;
  if (replies_.empty()) {
    // Once everything is written, a closing session closes here.
    if (closing_) Close();
    return;
  }
  writing_ = std::move(replies_);
  replies_.clear();
  asio::async_write(socket_, asio::buffer(writing_),
                    [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                      // writing_ is cleared before the error check, so a finished write never
                      // blocks a later WriteReplies or an Evict.
                      self->writing_.clear();
                      if (ec) return self->Close();
                      self->WriteReplies();
                    });
}

}  // namespace qh::ftp
