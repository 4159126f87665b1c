// One FTP control connection: reads command lines, asks the site's filter,
// carries out the command and answers, one command at a time.
//
// Security:
// - Nothing but USER, PASS, QUIT and a few harmless commands runs before
//   log-in; every other command, and every path, passes the site's filter
//   first, and a command only ever uses the parameter the filter gave back.
// - Paths reach files only as ConfinedPath values from the site.
// - While a transfer or a password check runs, further lines wait in a short
//   queue (ABOR acts at once); a client that floods the queue is cut off.
// - A silent control connection is closed after the idle time, and one that
//   has not signed in after the log-in time; when the slots run out, the
//   listener closes connections that have not signed in first (Evict).
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "server/ftp/command_line.h"
#include "server/ftp/command_table.h"
#include "server/ftp/data_channel.h"
#include "server/ftp/ftp_site.h"
#include "server/ftp/listing.h"
#include "server/ftp/passive_ports.h"

namespace qh::ftp {

class FtpListener;

class FtpSession : public std::enable_shared_from_this<FtpSession> {
 public:
  FtpSession(asio::io_context& io, asio::ip::tcp::socket socket, FtpSite& site,
             FtpSettings settings, FtpListener* listener,
             std::shared_ptr<PassivePorts> passive_ports);
  ~FtpSession();

  // Sends the banner and begins reading; peer is the accepted client address.
  void Start(const asio::ip::address& peer);
  // Closes the connection (and its data connection) at once.
  void Close();
  // Drops the listener before it goes away.
  void Detach() { listener_ = nullptr; }
  // Closes the connection when no command came for longer than the idle time,
  // or when it has not signed in within the log-in time.
  void CloseIfOverdue(std::chrono::steady_clock::time_point now);
  // Tells the client that its place is taken, and closes at once.
  void Evict();
  const std::string& peer_address() const { return client_.peer_address; }
  bool signed_in() const { return logged_in_; }
  // Since when the connection has been waiting to sign in (meaningful while not signed in).
  std::chrono::steady_clock::time_point unsigned_since() const { return unsigned_since_; }

 private:
  // The control connection (ftp_session.cpp).
  void Read();
  void OnRead(const asio::error_code& ec, std::size_t n);
  void ProcessLines();
  void Execute(const std::string& line);
  void Dispatch(const CommandInfo& info, const FtpCommandCheck& check);
  void Reply(std::string line);
  void WriteReplies();
  void Done();  // a waiting command finished: take the next line
  void Login(const std::string& password);
  void SimpleCommand(Verb verb, const std::string& parameter);
  void Options(const std::string& parameter);

  // Folders and files (ftp_session_files.cpp).
  void ChangeFolder(const std::string& folder);
  void FileCommand(Verb verb, const std::string& path);
  void Facts(const std::string& path);
  void Rename(const std::string& path);
  std::optional<ConfinedPath> Map(const std::string& path);

  // Data connections and transfers (ftp_session_data.cpp).
  void Passive(bool extended, const std::string& parameter);
  void Active(bool extended, const std::string& parameter);
  void List(ListingKind kind, const std::string& path);
  void Retrieve(const std::string& path);
  void Store(Verb verb, const std::string& path, bool new_names_only);
  void Abort();
  std::shared_ptr<DataChannel> NewDataChannel();
  void WithData(std::function<void()> then);
  void EndTransfer(bool ok);

  asio::io_context& io_;
  asio::ip::tcp::socket socket_;
  FtpSite& site_;
  FtpSettings settings_;
  FtpListener* listener_;
  std::shared_ptr<PassivePorts> passive_ports_;  // the listener's, shared by its connections
  FtpClient client_;
  asio::ip::address peer_;  // the control connection's peer as accepted (zone kept)
  CommandLineReader reader_;
  char buffer_[4096];
  std::deque<std::string> waiting_;  // lines that arrived while a command was busy
  std::string replies_;              // replies not yet handed to the socket
  std::string writing_;              // the replies being written
  bool busy_ = false;                // a transfer or password check runs
  bool logged_in_ = false;
  bool closing_ = false;             // close once the replies are out (QUIT)
  bool closed_ = false;
  bool transferring_ = false;
  bool aborted_ = false;             // ABOR answered for the running transfer
  bool epsv_all_ = false;            // the client promised to use EPSV only
  std::shared_ptr<DataChannel> data_;
  std::uint64_t restart_ = 0;        // REST offset for the next transfer
  std::optional<ConfinedPath> rename_from_;
  MachineFacts facts_;               // what MLSD and MLST give (OPTS MLST)
  std::chrono::steady_clock::time_point last_command_;
  std::chrono::steady_clock::time_point unsigned_since_;
};

}  // namespace qh::ftp
