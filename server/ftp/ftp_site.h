// The one interface between the FTP engine and the program it serves: who may
// do what, where a client's path leads, and the settings. The engine knows
// nothing else of the program; the program knows nothing of sockets.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/folders/confined_path.h"

namespace qh::ftp {

// What the program reads about one control connection.
struct FtpClient {
  std::string user;      // the name given with USER
  std::string password;  // the password given with PASS; held in memory only, never logged or shown
  std::string peer_address;            // the control connection's peer (ClientAddressText)
  std::string current_folder = "\\";   // a virtual path that begins and ends with '\'
};

// The settings the engine works with.
struct FtpSettings {
  std::string bind_address = "0.0.0.0";
  std::string bind_port = "21";
  std::string banner = "220 ICS FTP Server ready.";
  // Ports offered for passive data connections; 0 and 0 let the system choose.
  unsigned short passive_min = 0, passive_max = 0;
  // The address named in PASV answers; empty for the address the client reached.
  std::string passive_address;
  std::size_t max_connections = 100;
  std::size_t max_per_address = 10;
  int idle_seconds = 300;         // a control connection without a command this long is closed
  int login_seconds = 30;         // a control connection not signed in this long is closed
  int data_seconds = 60;          // a data connection that does not open, or stalls, this long fails
  std::size_t max_line = 4096;    // a longer command line ends the connection
};

// The command filter's answer.
struct FtpCommandCheck {
  bool refused = false;    // true: answer `refusal` instead of carrying out the command
  std::string refusal;     // the whole reply line, without CR LF
  std::string parameter;   // the parameter the command then uses
  // STOR, APPE and STOU: the folder takes new files only, so an existing
  // file may be neither replaced, nor resumed, nor appended to.
  bool new_names_only = false;
};

// The kinds of listing.
enum class ListingKind { Long, Names, Machine };

class FtpSite {
 public:
  virtual ~FtpSite() = default;

  // The settings now in force (read when a connection starts).
  virtual FtpSettings Settings() const = 0;
  // Called with USER and PASS given; done runs on the engine's thread when the
  // slow part of checking the password (if any) is over. Every log-in is
  // accepted: rights are decided per command by the filter. Only a wrong
  // password for a user who has one counts as a failed sign-in.
  virtual void Authenticate(const FtpClient& client, std::function<void()> done) = 0;
  // Runs before every command (verb in upper case, aliases already folded):
  // refuses it or gives back the parameter to use (path parameters become
  // absolute, normalised virtual paths with '\').
  virtual FtpCommandCheck FilterCommand(const FtpClient& client, std::string_view verb,
                                        std::string_view parameter) = 0;
  // The real place of a virtual path, or nullopt when it leads nowhere.
  virtual std::optional<ConfinedPath> MapFtpPath(const FtpClient& client,
                                                 const std::string& virtual_path) = 0;
  // The folder names added to a listing of the root, in order.
  virtual std::vector<std::string> RootFolders(const FtpClient& client) = 0;
  // A download ("RETR") or upload ("STOR") whose data connection just opened.
  virtual void LogTransfer(const FtpClient& client, std::string_view command,
                           const std::string& virtual_path) = 0;
};

}  // namespace qh::ftp
