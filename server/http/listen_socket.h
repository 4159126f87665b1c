// Opening a listening socket, shared by the HTTP and FTP listeners.
#pragma once

#include <asio.hpp>
#include <string>

namespace qh {

// Resolves address:port for listening and binds the acceptor there (address
// reuse on). False, with the acceptor closed, when that cannot be done; why
// (when given) then holds the cause.
bool OpenListeningSocket(asio::ip::tcp::acceptor& acceptor, const std::string& address,
                         const std::string& port, asio::error_code* why = nullptr);

}  // namespace qh
