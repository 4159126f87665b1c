// Data connections and transfers: PASV, EPSV, PORT, EPRT, LIST, NLST, MLSD,
// RETR, STOR, APPE, STOU and ABOR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/records/records.h"
#include "server/ftp/data_address.h"
#include "server/ftp/ftp_session.h"
#include "server/ftp/listing.h"
#include "server/ftp/transfer.h"
#include "server/ftp/virtual_path.h"

namespace qh::ftp {

namespace {

// STOU tries the base name, then base.1 through base.99; if all are taken, the upload is refused.
constexpr int kMaxUniqueTries = 100;

// The 522 reply names the family number of the given address, the one the client may use instead
// in EPSV or EPRT.
std::string FamilyNotSupported(const asio::ip::address& connection) {
  return "522 Network protocol not supported, use (" + std::to_string(FamilyNumber(connection)) + ").";
}

}  // namespace

// Handles PASV (extended false) and EPSV (extended true). "EPSV ALL" only sets epsv_all_, after
// which PASV, PORT and EPRT answer 501. Otherwise any earlier data channel is closed and a new one
// listens on the control connection's local address, so at most one data channel waits at a time.
void FtpSession::Passive(bool extended, const std::string& parameter) {
  if (extended && SameText(parameter, "ALL")) {
    epsv_all_ = true;
    return Reply("200 EPSV ALL command successful.");
  }
  if (!extended && epsv_all_) return Reply("501 Only EPSV after EPSV ALL.");
  asio::error_code ec;
  // The data listener takes the family of the control connection: a plain
  // IPv4 socket for an IPv4 client that came in over the IPv6 listener.
  const asio::ip::address local = Unmapped(socket_.local_endpoint(ec).address());
  if (ec) return Reply("425 Cannot open a passive connection.");
  if (extended) {
    const std::optional<unsigned> family = EpsvFamily(parameter);
    if (!family) return Reply("501 Syntax error in parameters or arguments.");
    // An EPSV family of 0 is accepted; any other must equal the local address's family number,
    // otherwise the 522 reply names that number.
    if (*family != 0 && *family != FamilyNumber(local)) return Reply(FamilyNotSupported(local));
  }
  // The PASV reply can carry only an IPv4 address, so an IPv6 connection must use EPSV.
  if (!extended && !local.is_v4()) return Reply("425 Use EPSV on this connection.");
  if (data_) data_->Close();
  data_ = NewDataChannel();
  // The port lies between passive_min and passive_max and comes through the listener's shared
  // PassivePorts. A result of 0 drops data_, so a following transfer answers 425 "Use PORT or PASV
  // first".
  const unsigned short port = data_->Listen(local, settings_.passive_min, settings_.passive_max, *passive_ports_);
  if (port == 0) {
    data_.reset();
    return Reply("425 No passive port is free.");
  }
  if (extended) return Reply(ExtendedPassiveReply(port));
  // PASV shows passive_address only when it parses as IPv4; an IPv6 or unparsable setting falls
  // back to the local address. EPSV gives only the port.
  asio::ip::address shown = local;
  if (!settings_.passive_address.empty()) {
    asio::ip::address configured = asio::ip::make_address(settings_.passive_address, ec);
    if (!ec && configured.is_v4()) shown = configured;
  }
  Reply(PassiveReply(shown.to_v4(), port));
}

std::shared_ptr<DataChannel> FtpSession::NewDataChannel() {
  return std::make_shared<DataChannel>(io_, peer_, std::chrono::seconds(settings_.data_seconds));
}

// Handles PORT and EPRT. The target must have the peer's family, an unspecified address is
// replaced by the peer's, and ActiveTargetAllowed must accept it; only then is the previous data
// channel replaced.
void FtpSession::Active(bool extended, const std::string& parameter) {
  if (epsv_all_) return Reply("501 Only EPSV after EPSV ALL.");
  bool unknown_family = false;
  auto target = extended ? ParseEprtArgument(parameter, &unknown_family) : ParsePortArgument(parameter);
  // An EPRT family the parser does not know gets 522 before any syntax check.
  if (unknown_family) return Reply(FamilyNotSupported(peer_));
  if (!target) return Reply("501 Syntax error in parameters or arguments.");
  if (FamilyNumber(target->address()) != FamilyNumber(peer_))
    return Reply(extended ? FamilyNotSupported(peer_) : "501 Use EPRT on this connection.");
  // Some clients (lftp over IPv6) name the unspecified address, meaning "where
  // this command came from": that is the one address allowed anyway.
  if (target->address().is_unspecified()) target->address(peer_);
  if (!ActiveTargetAllowed(*target, peer_))
    return Reply("501 Data connections go only to your own address and a port from 1024 on.");
  if (data_) data_->Close();
  data_ = NewDataChannel();
  asio::error_code ec;
  const asio::ip::address local = Unmapped(socket_.local_endpoint(ec).address());
  // The peer as accepted, so a link-local client is reached through its own
  // interface (a zone the client cannot write in EPRT).
  data_->Target(asio::ip::tcp::endpoint(Unmapped(peer_), target->port()), local);
  Reply(extended ? "200 EPRT command successful." : "200 PORT command successful.");
}

// Runs `then` once the data connection opens. busy_ stays set until Done runs, so lines arriving
// meanwhile wait in the queue. On a failed opening, the channel, transfer flag and REST offset are
// reset, 425 is sent, and Done takes the next line.
void FtpSession::WithData(std::function<void()> then) {
  if (!data_) return Reply("425 Use PORT or PASV first.");
  busy_ = true;
  transferring_ = true;
  data_->Open([self = shared_from_this(), then = std::move(then)](bool ok) {
    // The lambda's self keeps the session alive, but the connection may have closed while the data
    // connection was opening, and then nothing more is done.
    if (self->closed_) return;
    if (!ok) {
      self->data_.reset();
      self->transferring_ = false;
      self->restart_ = 0;
      // std::exchange reads aborted_ and clears it for the next transfer; after ABOR the client
      // already has 426 and 226, so no third reply is sent.
      if (!std::exchange(self->aborted_, false)) self->Reply("425 Cannot open data connection.");
      return self->Done();
    }
    then();
  });
}

// Every transfer ends here. The channel is closed and dropped, so each transfer needs a fresh PASV
// or PORT, and the REST offset resets. The final reply is 226 or 426, or none when aborted_ was
// set.
void FtpSession::EndTransfer(bool ok) {
  if (data_) data_->Close();
  data_.reset();
  transferring_ = false;
  restart_ = 0;
  if (!std::exchange(aborted_, false))
    Reply(ok ? "226 Transfer complete." : "426 Connection closed; transfer aborted.");
  Done();
}

void FtpSession::Abort() {
  // With no transfer running, ABOR answers only 226. During a transfer, both replies go out at
  // once, and aborted_ silences the reply EndTransfer or WithData would otherwise add.
  if (!transferring_) return Reply("226 ABOR command successful.");
  aborted_ = true;
  if (data_) data_->Close();
  Reply("426 Connection closed; transfer aborted.");
  Reply("226 ABOR command successful.");
}

// The whole listing is built before the data connection opens, so a missing path gets 550 while
// the prepared data channel stays unused. For the root, the site's folder names follow the real
// entries.
void FtpSession::List(ListingKind kind, const std::string& path) {
  std::optional<ConfinedPath> real = Map(path);
  std::string text;
  const std::time_t now = std::time(nullptr);
  const bool root = NormalizeVirtualPath(path) == "\\";
  // The root lists the FTP folders even when its own real folder is missing.
  if (!real || (!BuildListing(*real, kind, now, text, facts_) && !root))
    return Reply("550 " + DisplayPath(path) + ": No such file or folder.");
  if (root)
    for (const std::string& name : site_.RootFolders(client_)) text += VirtualFolderLine(kind, name, now, facts_);
  WithData([self = shared_from_this(), text = std::move(text)]() mutable {
    self->Reply("150 Opening ASCII mode data connection for file list.");
    SendOverData(self->data_, std::move(text), FileHandle(), 0,
                 [self](bool ok) { self->EndTransfer(ok); });
  });
}

// The data connection opens before the file is looked up, so a missing or non-regular file is
// reported with 550 after the opening. Setting aborted_ keeps that 550 the only final reply.
void FtpSession::Retrieve(const std::string& path) {
  WithData([self = shared_from_this(), path] {
    self->site_.LogTransfer(self->client_, "RETR", path);
    std::optional<ConfinedPath> real = self->Map(path);
    FileHandle file = real ? real->Open(O_RDONLY) : FileHandle();
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      self->Reply("550 " + DisplayPath(path) + ": No such file.");
      self->aborted_ = true;
      return self->EndTransfer(false);
    }
    self->Reply("150 Opening BINARY mode data connection for " + LastName(path) + " (" +
                std::to_string(st.st_size) + " bytes).");
    // Sending starts at the REST offset, which EndTransfer then resets to 0.
    SendOverData(self->data_, {}, std::move(file), self->restart_,
                 [self](bool ok) { self->EndTransfer(ok); });
  });
}

void FtpSession::Store(Verb verb, const std::string& path, bool new_names_only) {
  WithData([self = shared_from_this(), verb, path, new_names_only] {
    std::string target = path;
    std::optional<ConfinedPath> real;
    FileHandle file;
    const char* refusal = ": Cannot create the file.";
    if (verb == Verb::Stou) {
      // A new name in the folder: the given one or "file", then ".1", ".2", ...
      const std::string base = target.empty() || target.back() == '\\' ? AsFolder(target) + "file" : target;
      for (int i = 0; i < kMaxUniqueTries && !file; ++i) {
        target = i == 0 ? base : base + "." + std::to_string(i);
        real = self->Map(target);
        // A name that maps nowhere ends the search with no file, which leads to 550.
        if (!real) break;
        // O_EXCL makes the free-name check and the creation one step, so an existing file is never
        // taken over.
        file = real->Open(O_WRONLY | O_CREAT | O_EXCL, 0644);
      }
    } else {
      // Logged before the file is opened, whatever comes of it.
      self->site_.LogTransfer(self->client_, "STOR", target);
      real = self->Map(target);
      // APPE appends, and STOR without REST truncates. STOR after REST 1000 keeps the content and
      // seeks to byte 1000 below.
      int flags = O_WRONLY | O_CREAT;
      if (verb == Verb::Appe) flags |= O_APPEND;
      else if (self->restart_ == 0) flags |= O_TRUNC;
      // A folder that takes new files only: the name must be free (O_EXCL also
      // refuses a link of that name), and there is nothing to resume.
      if (new_names_only) flags = (flags & ~O_TRUNC) | O_EXCL;
      if (new_names_only && self->restart_ > 0) {
        refusal = ": This folder takes new files only; an upload cannot be resumed here.";
      } else if (real) {
        file = real->Open(flags, 0644);
        if (!file && errno == EEXIST && new_names_only)
          refusal = ": A file of that name exists; this folder takes new files only.";
      }
      // If the seek to the REST offset fails, the upload is refused like a file that could not be
      // opened.
      if (file && verb == Verb::Stor && self->restart_ > 0 &&
          ::lseek(file.get(), static_cast<off_t>(self->restart_), SEEK_SET) < 0)
        file = FileHandle();
    }
    // STOU logs only after the name is chosen, so the log shows the name actually created.
    if (verb == Verb::Stou) self->site_.LogTransfer(self->client_, "STOR", target);
    if (!file) {
      self->Reply("550 " + DisplayPath(target) + refusal);
      self->aborted_ = true;
      return self->EndTransfer(false);
    }
    // STOU's 150 reply names the created file, since the client did not choose that name.
    self->Reply(verb == Verb::Stou ? "150 FILE: " + LastName(target)
                                   : "150 Opening BINARY mode data connection for " + LastName(target) + ".");
    ReceiveOverData(self->data_, std::move(file), [self](bool ok) { self->EndTransfer(ok); });
  });
}

}  // namespace qh::ftp
