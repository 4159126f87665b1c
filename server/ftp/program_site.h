// The FTP site of this program: the FTP folders, users, access rules and
// settings of the server object, offered to the FTP engine through FtpSite.
// This file and its source are the only ones of the FTP service that know the
// server object.
#pragma once

#include <asio.hpp>

#include "server/ftp/ftp_folders.h"
#include "server/ftp/ftp_site.h"

namespace qh {
class Server;
}

namespace qh::ftp {

class ProgramSite : public FtpSite {
 public:
  ProgramSite(Server& server, asio::io_context& io) : server_(server), io_(io) {}

  FtpSettings Settings() const override;
  void Authenticate(const FtpClient& client, std::function<void()> done) override;
  FtpCommandCheck FilterCommand(const FtpClient& client, std::string_view verb,
                                std::string_view parameter) override;
  std::optional<ConfinedPath> MapFtpPath(const FtpClient& client,
                                         const std::string& virtual_path) override;
  std::vector<std::string> RootFolders(const FtpClient& client) override;
  void LogTransfer(const FtpClient& client, std::string_view command,
                   const std::string& virtual_path) override;

  // The access test of one path: the address rule, the root (always allowed),
  // the folder's type and its access rule for the client's user.
  bool CheckFtpAccess(const FtpClient& client, const std::string& path, FtpAccess access);

 private:
  // True when the client's user counts as signed in; records the time of it.
  bool SignIn(const FtpClient& client, std::string& user_record);
  std::string RootDir() const;
  // True when the folder of path lets an existing file be replaced: a folder
  // with full access; an upload-only folder takes new names only.
  bool ReplaceAllowed(const std::string& path) const;

  Server& server_;
  asio::io_context& io_;
};

}  // namespace qh::ftp
