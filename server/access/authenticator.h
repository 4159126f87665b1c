// Checks a user's password against the stored hash. The hash takes tens of
// milliseconds, so it runs on a worker thread of its own and its result comes
// back to the request thread, which alone keeps the remembered results. HTTP
// requests and FTP sessions both sign in through this.
#pragma once

#include <asio.hpp>
#include <functional>
#include <string>

#include "common/records.h"

namespace qh {

class Authenticator {
 public:
  using Done = std::function<void(bool right)>;

  // users is the user table; it is read on the request thread only.
  Authenticator(asio::io_context& io, const RecordTable& users) : io_(io), users_(users) {}
  // Waits for a check under way; its result is dropped.
  ~Authenticator() { pool_.join(); }
  Authenticator(const Authenticator&) = delete;
  Authenticator& operator=(const Authenticator&) = delete;

  // Calls done(right) on the request thread: at once when the answer is known
  // (no such user, a clear-text password, a remembered result), else after the
  // hash has been checked on the worker. An unknown user is simply wrong.
  void Verify(const std::string& user, const std::string& password, Done done);

 private:
  asio::io_context& io_;
  const RecordTable& users_;
  asio::thread_pool pool_{1};
};

}  // namespace qh
