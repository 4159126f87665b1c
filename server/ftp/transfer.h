// Moving bytes over an open data connection: downloads with sendfile straight
// from the file, uploads in blocks straight to the file.
//
// Both run on the server's one thread without blocking it: the socket is non-
// blocking, and a long download yields to the other clients every few blocks.
// A transfer ends with done(false) when the data connection is closed under it
// (ABOR, the stall watch, the client going away).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/ftp/data_channel.h"
#include "server/http/reply.h"

namespace qh::ftp {

// Sends text, then the file from offset to its end (the file may be empty).
void SendOverData(std::shared_ptr<DataChannel> channel, std::string text, FileHandle file,
                  std::uint64_t offset, std::function<void(bool)> done);
// Writes everything the client sends to the file until the client closes.
void ReceiveOverData(std::shared_ptr<DataChannel> channel, FileHandle file,
                     std::function<void(bool)> done);

}  // namespace qh::ftp
